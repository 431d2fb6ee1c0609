/*
 * Turns local files and folders into the upload entries of a task and produces the index that
 * lists them. Every entry goes through addEntry, which checks field lengths and keeps the task's
 * total in step with the entry sizes. Folder trees are walked by Walk, whose folder and child
 * methods call each other for each level. For courseware the order is fixed: the folder entry,
 * then its files, then the index file, because the index text is made from the entries present at
 * that moment.
 */
#include "sendo/core/resource_entries.h"

#include "common/crypto.h"
#include "common/xml_markup.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

namespace sendo {
namespace {

QString escapeAttribute(const QString &value)
{
    return suite::escapeXml(value, suite::XmlEscapes::Attribute);
}

// Whether every character of `name` can stand in an XML 1.0 document.
bool xmlCarries(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // A proper surrogate pair is one valid character and is stepped over as a whole; a
        // surrogate left alone is refused by the test below.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

// The query has to stay at the end: "base/a?k=1" with the name "b.js" gives "base/a/b.js?k=1".
QString childRemotePath(const QString &remoteFolder, const QString &name)
{
    const int q = remoteFolder.indexOf(QLatin1Char('?'));
    if (q < 0)
        return remoteFolder + QLatin1Char('/') + name;
    return remoteFolder.left(q) + QLatin1Char('/') + name + remoteFolder.mid(q);
}

// Resolves all links and dot parts; empty when the path does not exist or cannot be resolved,
// which child() treats as a link not to follow.
QString canonical(const QString &path)
{
    char buf[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buf))
        return {};
    return QFile::decodeName(buf);
}

// Both paths must be canonical. The added "/" keeps "/a/bc" from counting as inside "/a/b"; the
// root "/" already ends with one.
bool inside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'));
}

// State of one folder walk. It holds references to the caller's task and id source, so it must not
// outlive the call. A false return from either method stops the whole walk, with the reason in
// `error`.
struct Walk
{
    TransferTask &task;
    QString root;  // canonical
    int flags;
    const IdSource &nextId;
    std::set<std::pair<dev_t, ino_t>> visited;
    QString error;

    bool folder(const QString &dir, const QString &remoteFolder, const QString &prefix, const struct stat &st)
    {
        // Device and inode identify a folder whatever path led to it, so a link to a parent cannot
        // recurse forever. A folder reachable by two paths is listed under the first one only.
        if (!visited.insert({st.st_dev, st.st_ino}).second)
            return true;  // walked already (a link back into the tree)
        DIR *d = ::opendir(QFile::encodeName(dir).constData());
        if (!d) {
            error = QStringLiteral("the folder cannot be listed: %1").arg(dir);
            return false;
        }
        // All names are gathered and the handle closed before descending, so a deep tree does not
        // hold one open directory per level.
        QStringList names;
        while (dirent *e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                names << name;
        }
        ::closedir(d);
        // readdir gives no fixed order; sorting makes the order of entries and of their ids
        // repeatable.
        std::sort(names.begin(), names.end());
        for (const QString &name : names) {
            // Peers read "\" as a separator and "?" as the start of a query;
            // the index cannot carry a character XML has no place for.
            if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('?')) || !xmlCarries(name)) {
                error = QStringLiteral("a name cannot be uploaded: %1").arg(name);
                return false;
            }
            const QString local = dir + QLatin1Char('/') + name;
            const QString remote = childRemotePath(remoteFolder, name);
            // Remote paths join with "/", relative names with "\": prefix "img" and name "a.png"
            // give "img\a.png".
            const QString relative = prefix.isEmpty() ? name : prefix + QLatin1Char('\\') + name;
            if (!child(local, remote, relative))
                return false;
        }
        return true;
    }

    bool child(const QString &local, const QString &remote, const QString &relative)
    {
        const QByteArray native = QFile::encodeName(local);
        struct stat lst {};
        if (::lstat(native.constData(), &lst) != 0)
            return true;  // attributes unreadable: skipped
        // `lst` describes the link itself and `st` what it leads to; for anything but a link they
        // are the same.
        struct stat st = lst;
        if (S_ISLNK(lst.st_mode)) {
            const QString target = canonical(local);
            // The link's own path is kept for the entry, so the upload bears the link's name and
            // not the target's.
            if (target.isEmpty() || !inside(target, root) || ::stat(native.constData(), &st) != 0)
                return true;  // a link out of the tree (or a dangling one) is not followed
        }
        if (S_ISDIR(st.st_mode))
            return folder(local, remote, relative, st);
        if (!S_ISREG(st.st_mode))
            return true;  // devices, pipes and sockets are no resources
        if (!addEntry(task, local, remote, relative, flags, nextId)) {
            error = QStringLiteral("a path is too long: %1").arg(local);
            return false;
        }
        return true;
    }
};

}  // namespace

bool addEntry(TransferTask &task, const QString &localPath, const QString &remotePath, const QString &relativeName,
              int flags, const IdSource &nextId)
{
    // All lengths are tested before anything changes, so a refusal leaves the task as it was and
    // uses up no id.
    if (!fitsField(localPath, FileEntry::kLocalPathUnits) || !fitsField(remotePath, FileEntry::kRemotePathUnits)
        || !fitsField(relativeName, FileEntry::kRelativeNameUnits))
        return false;
    FileEntry e;
    e.localPath = localPath;
    e.remotePath = remotePath;
    e.relativeName = relativeName;
    struct stat st {};
    e.size = ::stat(QFile::encodeName(localPath).constData(), &st) == 0 ? qint64(st.st_size) : 0;
    e.transferred = 0;
    e.state = kStateQueued;
    e.flags = flags;
    e.id = nextId();
    task.entries.push_back(e);
    // The total must move together with the entry sizes, since the index reports it as TOTALSIZE.
    task.totalSize += e.size;
    return true;
}

// Entries added before a failure remain in the task; the caller has to discard them if it wants
// none. `error` may be null.
bool addFolderTree(TransferTask &task, const QString &folder, const QString &remoteFolder,
                   const QString &relativePrefix, int flags, const IdSource &nextId, QString *error)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        if (error)
            *error = QStringLiteral("the folder does not exist: %1").arg(folder);
        return false;
    }
    // The root is made canonical because link targets are compared with it in that form.
    Walk walk{task, canonical(folder), flags, nextId, {}, {}};
    // A plain file is accepted as well and becomes a single entry, with the prefix itself as its
    // relative name.
    if (!S_ISDIR(st.st_mode)) {
        if (!addEntry(task, folder, remoteFolder, relativePrefix, flags, nextId)) {
            if (error)
                *error = QStringLiteral("a path is too long: %1").arg(folder);
            return false;
        }
        return true;
    }
    // cleanPath drops a trailing "/", so "/a/b/" does not lead to local paths with a doubled
    // separator.
    const bool ok = walk.folder(QDir::cleanPath(folder), remoteFolder, relativePrefix, st);
    if (!ok && error)
        *error = walk.error;
    return ok;
}

// The folder name "x/course?k=1" gives the base "course".
QString indexText(const TransferTask &task, const QString &entryPage, const QString &remoteIndexFolder)
{
    // The base name: after the last "/" of the remote index folder, cut
    // before a following "?".
    QString base = remoteIndexFolder.mid(remoteIndexFolder.lastIndexOf(QLatin1Char('/')) + 1);
    const int q = base.indexOf(QLatin1Char('?'));
    if (q >= 0)
        base = base.left(q);
    // One separator for every href: the one of the relative names.
    QString page = entryPage;
    page.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString crlf = QStringLiteral("\r\n");
    QString t;
    t += QStringLiteral("<?xml version=\"1.0\" encoding=\"unicode\"?>") + crlf;
    t += QStringLiteral("<WEBRESOURCE version=\"1.0\">") + crlf;
    t += QStringLiteral("<ENTRY href=\"%1\" base=\"%2\" type=\"link\" />").arg(escapeAttribute(page), escapeAttribute(base))
         + crlf;
    t += QStringLiteral("<INFO>") + crlf;
    t += QStringLiteral("<TOTALSIZE>%1</TOTALSIZE>").arg(task.totalSize) + crlf;
    t += QStringLiteral("</INFO>") + crlf;
    t += QStringLiteral("<FILES>") + crlf;
    for (const FileEntry &e : task.entries) {
        // Entries without a relative name, such as the courseware folder's own, are not files of
        // the package and get no line.
        if (e.relativeName.isEmpty())
            continue;
        // One arg() call: a "%1" in a name is the name's own text.
        t += QStringLiteral("<FILE href=\"%1\" size=\"%2\" />").arg(escapeAttribute(e.relativeName), QString::number(e.size))
             + crlf;
    }
    t += QStringLiteral("</FILES>") + crlf;
    t += QStringLiteral("</WEBRESOURCE>") + crlf;
    return t;
}

QString writeIndexFile(const TransferTask &task, const QString &entryPage, const QString &remoteIndexFolder)
{
    const QString text = indexText(task, entryPage, remoteIndexFolder);
    QByteArray data("\xFF\xFE", 2);
    for (const QChar c : text) {
        // Low byte first whatever the machine's byte order: "A" is written as 41 00.
        data.append(char(c.unicode() & 0xff));
        data.append(char(c.unicode() >> 8));
    }
    const QString path =
        platform::tempDir() + QLatin1Char('/') + suite::crypto::newBracedGuid() + QStringLiteral(".tmp");
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail if the name exists, so no other file is overwritten; mode 0600
    // keeps the file to its owner.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    qsizetype written = 0;
    while (written < data.size()) {
        // write may take only part of the data, so the loop goes on from the count reached.
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool ok = written == data.size() && ::close(fd) == 0;
    if (!ok) {
        ::unlink(native.constData());
        return {};
    }
    return path;
}

// On success the index file stays on disk, and the last entry's localPath is its path. On failure
// the task may already hold some of the entries.
bool buildCoursewareEntries(TransferTask &task, const QString &folder, const QString &entryPage,
                            const QString &remoteIndexFile, const QString &remoteIndexFolder, const IdSource &nextId,
                            QString *error)
{
    if (!addEntry(task, folder, remoteIndexFolder, QString(), kFlagsCoursewareFolder, nextId)) {
        if (error)
            *error = QStringLiteral("a path is too long");
        return false;
    }
    // The folder entry itself carries no bytes.
    task.totalSize -= task.entries.back().size;
    // Cleared only after the subtraction, which needs the old value: a folder reported as 4096
    // bytes takes exactly 4096 back out of the total.
    task.entries.back().size = 0;
    if (!addFolderTree(task, folder, remoteIndexFolder, QString(), kFlagsCoursewareFile, nextId, error))
        return false;
    // Written after the walk, so it lists all the files, and before its own entry is added, so
    // neither its list nor its total includes itself.
    const QString index = writeIndexFile(task, entryPage, remoteIndexFolder);
    if (index.isEmpty()) {
        if (error)
            *error = QStringLiteral("the index file cannot be written");
        return false;
    }
    if (!addEntry(task, index, remoteIndexFile, QString(), kFlagsIndexFile, nextId)) {
        // No entry refers to the temporary file at this point, so it is removed here.
        QFile::remove(index);
        if (error)
            *error = QStringLiteral("a path is too long");
        return false;
    }
    return true;
}

}  // namespace sendo
