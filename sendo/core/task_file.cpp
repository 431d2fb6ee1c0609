/*
 * Builds all the bytes in memory before the file is written, so a token that cannot be protected
 * leaves the old file as it was; writeOwnFile() then does the replacing.
 */
#include "sendo/core/task_file.h"

#include "sendo/core/task_file_lock.h"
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
    // Blocks are gathered first because the header's count is known only once complete tasks have
    // been passed over: three tasks with one complete give a count of 2.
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
    // With no unfinished task there are still the 16 header bytes, so empty bytes mean failure,
    // not an empty list.
    if (bytes.isEmpty())
        return false;
    return writeOwnFile(path, bytes, error);
}

}  // namespace sendo
