// The courseware index "index.xml" made for a folder: any entry page and
// file names (one a line: the page, the remote index folder, then the
// files) must give a document that reads back as well-formed XML with
// exactly those names and sizes.
#include "fuzz_support.h"
#include "sendo/core/resource_entries.h"
#include "sendo/core/transfer_task.h"

#include <QXmlStreamReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace sendo;
    QStringList lines = fuzz::lines(data, size);
    if (lines.size() < 3)
        return 0;
    const QString page = lines.takeFirst();
    const QString remoteFolder = lines.takeFirst();
    TransferTask task;
    QStringList names;
    QList<qint64> sizes;
    for (const QString &name : lines) {
        FileEntry e;
        e.relativeName = name;
        e.size = qint64(name.size()) * 1000003;
        task.totalSize += e.size;
        task.entries.push_back(e);
        if (!name.isEmpty()) {
            names << name;
            sizes << e.size;
        }
    }
    const QString index = indexText(task, page, remoteFolder);

    QXmlStreamReader r(index);
    QStringList readNames;
    QList<qint64> readSizes;
    QString readPage;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == u"FILE") {
            readNames << r.attributes().value(QLatin1String("href")).toString();
            readSizes << r.attributes().value(QLatin1String("size")).toLongLong();
        } else if (r.name() == u"ENTRY") {
            readPage = r.attributes().value(QLatin1String("href")).toString();
        }
    }
    // Names XML cannot carry are the folder walk's to refuse; every other
    // name must come back as it was.
    bool carriable = true;
    const QStringList texts = QStringList(names) << page << remoteFolder;
    for (const QString &s : texts)
        for (QChar c : s)
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\r') || c.isSurrogate() || c.unicode() >= 0xFFFE)
                carriable = false;
    if (!carriable)
        return 0;
    FUZZ_CHECK(!r.hasError());
    FUZZ_CHECK(readNames == names);
    FUZZ_CHECK(readSizes == sizes);
    QString pageSeparators = page;
    pageSeparators.replace(QLatin1Char('/'), QLatin1Char('\\'));
    FUZZ_CHECK(readPage == pageSeparators);
    return 0;
}
