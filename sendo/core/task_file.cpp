#include "sendo/core/task_file.h"

#include "common/atomic_file.h"
#include "sendo/core/token_protect.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace sendo {
namespace {

void appendI32(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

}  // namespace

QByteArray taskFileBytes(const std::vector<std::unique_ptr<TransferTask>> &tasks, const QString &keyFile,
                         QString *error)
{
    QByteArray blocks;
    qint32 count = 0;
    for (const auto &t : tasks) {
        if (t->state == kStateComplete)
            continue;
        const QByteArray token = protectToken(t->token, keyFile, error);
        if (token.isEmpty())
            return {};
        blocks += t->toRecord(token);
        appendI32(blocks, 0);
        appendI32(blocks, qint32(t->entries.size()));
        for (const FileEntry &e : t->entries)
            blocks += e.toRecord();
        ++count;
    }
    QByteArray out;
    appendI32(out, qint32(kTaskFileMagic));
    appendI32(out, qint32(kTaskFileVersion));
    appendI32(out, count);
    appendI32(out, 0);
    return out + blocks;
}

bool saveTaskFile(const std::vector<std::unique_ptr<TransferTask>> &tasks, const QString &path,
                  const QString &keyFile, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = taskFileBytes(tasks, keyFile, error);
    if (bytes.isEmpty())
        return false;
    return suite::writeFileAtomically(path, bytes, error);
}

bool readTaskFile(const QByteArray &bytes, std::vector<TransferTask> *tasks, std::vector<QByteArray> *tokens)
{
    if (bytes.size() < 16)
        return false;
    const char *p = bytes.constData();
    if (qFromLittleEndian<quint32>(p) != kTaskFileMagic || qFromLittleEndian<quint32>(p + 4) != kTaskFileVersion)
        return false;
    const qint32 count = qFromLittleEndian<qint32>(p + 8);
    qsizetype at = 16;
    for (qint32 i = 0; i < count; ++i) {
        if (at + TransferTask::kRecordSize + 8 > bytes.size())
            return false;
        TransferTask t;
        QByteArray token;
        TransferTask::fromRecord(bytes.mid(at, TransferTask::kRecordSize), &t, &token);
        at += TransferTask::kRecordSize + 4;
        const qint32 entries = qFromLittleEndian<qint32>(p + at);
        at += 4;
        if (entries < 0 || at + qsizetype(entries) * FileEntry::kRecordSize > bytes.size())
            return false;
        for (qint32 k = 0; k < entries; ++k) {
            FileEntry e;
            FileEntry::fromRecord(bytes.mid(at, FileEntry::kRecordSize), &e);
            t.entries.push_back(e);
            at += FileEntry::kRecordSize;
        }
        tasks->push_back(std::move(t));
        tokens->push_back(token);
    }
    return at == bytes.size();
}

}  // namespace sendo
