// Courseware folders whose file names hold what XML or the index's own
// text building treat specially: the index reads back as well-formed XML
// with every name and size as they are; a name XML cannot carry at all
// refuses the folder instead of giving a broken index.
#include "sendo/core/resource_entries.h"
#include "sendo/core/transfer_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace sendo {
namespace {

// Writes files with awkward names into a temporary folder, adds the folder to a TransferTask with
// addFolderTree, then either parses the index built from that task or checks that the folder was
// refused. counter() supplies the ids the call asks for, 1, 2, 3 and so on; the count is shared,
// so copies of the returned function continue one sequence.
IdSource counter()
{
    auto next = std::make_shared<int>(0);
    return [next] { return ++*next; };
}

TEST(IndexNames, EveryNameAndSizeReadsBackFromTheIndex)
{
    QTemporaryDir dir;
    // "%1" would be replaced if a name passed through QString::arg again, and an XML parser turns
    // a raw tab or line break in an attribute into a space. The sizes differ, so a size attached
    // to the wrong name is noticed.
    const struct
    {
        QString name;
        qint64 size;
    } files[] = {
        {QStringLiteral("a%1.htm"), 11},
        {QStringLiteral("b%2 %1.js"), 22},
        {QStringLiteral("tab\tand\rreturn.css"), 33},
        {QStringLiteral("line\nbreak.txt"), 44},
        {QStringLiteral("q&<>\"'.png"), 55},
        {QStringLiteral("课件%3.html"), 66},
    };
    QMap<QString, qint64> expected;
    for (const auto &f : files) {
        QFile file(dir.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.name.toStdString();
        ASSERT_EQ(file.write(QByteArray(f.size, 'x')), f.size);
        expected.insert(f.name, f.size);
    }
    TransferTask task;
    QString error;
    ASSERT_TRUE(addFolderTree(task, dir.path(), QStringLiteral("/res/C208/index_files"), {}, 8, counter(), &error))
        << error.toStdString();

    // The parser is given UTF-8 bytes, so the declared encoding has to be changed to match them.
    QXmlStreamReader r(indexText(task, QStringLiteral("a%1.htm"), QStringLiteral("/res/C208/index_files"))
                           .replace(QLatin1String("encoding=\"unicode\""), QLatin1String("encoding=\"UTF-8\""))
                           .toUtf8());
    QMap<QString, qint64> read;
    QString entry;
    // atEnd() is also true after a parse error, which is why hasError() is checked after the loop.
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == u"FILE")
            read.insert(r.attributes().value(QLatin1String("href")).toString(),
                        r.attributes().value(QLatin1String("size")).toLongLong());
        else if (r.name() == u"ENTRY")
            entry = r.attributes().value(QLatin1String("href")).toString();
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    // Comparing whole maps also catches a file that is missing or an extra one.
    EXPECT_EQ(read, expected);
    EXPECT_EQ(entry, QStringLiteral("a%1.htm"));
}

TEST(IndexNames, NamesXmlCannotCarryRefuseTheFolder)
{
    // U+0007, U+001B and U+FFFF are outside the characters of XML 1.0, even as character
    // references, so escaping cannot help.
    const QString names[] = {QStringLiteral("bell\x07.htm"), QStringLiteral("esc\x1b.js"), QString::fromUtf8("x\xef\xbf\xbf")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        TransferTask task;
        QString error;
        EXPECT_FALSE(addFolderTree(task, dir.path(), QStringLiteral("/res/x"), {}, 8, counter(), &error));
        EXPECT_TRUE(error.contains(QLatin1String("cannot be uploaded"))) << error.toStdString();
        // The refusal must not leave a partly filled task behind.
        EXPECT_TRUE(task.entries.empty());
    }
}

}  // namespace
}  // namespace sendo
