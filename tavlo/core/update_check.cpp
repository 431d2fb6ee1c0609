/*
 * Fetches the update manifest, applies it to the settings and starts a private copy of the
 * updater. The browser process downloads the text and stores it in shared memory, where
 * sub-processes find it without a request of their own; whoever evaluates it fills in keys, home
 * page and force flag and learns whether a newer build exists. Starting the updater is a separate
 * path: a folder closed to other users is chosen, the program is copied there under a name not in
 * use, and the copy is spawned. Failures come back as results and error texts, not as exceptions.
 */
#include "tavlo/core/update_check.h"

#include "common/http_client.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "tavlo/core/data_cipher.h"
#include "tavlo/core/share_memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>
#include <rapidjson/document.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlo {

namespace {

// The pointer leads into the parsed document and is valid only as long as that document lives.
const rapidjson::Value *objectMember(const rapidjson::Value &obj, const char *name)
{
    if (!obj.IsObject())
        return nullptr;
    const auto m = obj.FindMember(name);
    return m != obj.MemberEnd() && m->value.IsObject() ? &m->value : nullptr;
}

// A null object is accepted, so callers can pass on an optional section such as "browser" without
// a check.
std::optional<QString> stringMember(const rapidjson::Value *obj, const char *name)
{
    if (!obj)
        return std::nullopt;
    const auto m = obj->FindMember(name);
    if (m == obj->MemberEnd() || !m->value.IsString())
        return std::nullopt;
    return QString::fromUtf8(m->value.GetString(), qsizetype(m->value.GetStringLength()));
}

QString errnoText(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}

// A folder that only this user may enter: not a link, ours, mode 0700.
bool privateFolder(const QString &path, QString *error)
{
    const QByteArray p = QFile::encodeName(path);
    // A folder that already exists is fine at this point, since it has to pass the same checks as
    // a new one.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        *error = errnoText(QStringLiteral("cannot create %1").arg(path));
        return false;
    }
    struct stat st {};
    // lstat looks at the path itself, so a link shows as a link and fails the folder test even if
    // it leads to a good folder.
    if (::lstat(p.constData(), &st) != 0) {
        *error = errnoText(QStringLiteral("cannot examine %1").arg(path));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        *error = QStringLiteral("%1 is not a folder private to this user").arg(path);
        return false;
    }
    return true;
}

// An updater copy that is running keeps its file: a second start while it
// runs takes the second name. The kernel refuses to open a running program
// for writing; where it does not, the processes' executables tell.
bool isRunningProgram(const QString &path)
{
    // There is no O_TRUNC, so this test leaves the file's content alone. A link fails to open
    // because of O_NOFOLLOW and is judged by the process list instead.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0)
        ::close(fd);
    else if (errno == ETXTBSY)
        return true;
    else if (errno == ENOENT)
        return false;
    // The exe links in /proc hold resolved paths, so the target has to be resolved as well before
    // the two can match.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid.isEmpty() || !pid.front().isDigit())
            continue;
        if (QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")) == target)
            return true;
    }
    return false;
}

// `source` copied to `target` as a new file with the run bit, renamed into
// place when complete.
bool copyExecutable(const QString &source, const QString &target, QString *error)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = errnoText(QStringLiteral("cannot read %1").arg(source));
        return false;
    }
    // The temporary file lies beside the target so that the rename stays within one file system
    // and replaces the old file in a single step.
    QByteArray tmpl = QFile::encodeName(target) + ".XXXXXX";
    const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (out < 0) {
        *error = errnoText(QStringLiteral("cannot create a file beside %1").arg(target));
        ::close(in);
        return false;
    }
    // mkostemp creates the file without the run bit.
    bool ok = ::fchmod(out, 0700) == 0;
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the source and a success; a negative count is an error.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A write may take less than it was given: if 40000 of 65536 bytes are written, the next
        // round starts at 40000 with the remaining 25536.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    // The text is made before the files are closed, as closing may change errno.
    if (!ok)
        *error = errnoText(QStringLiteral("cannot copy %1").arg(source));
    ::close(in);
    // close can report a write that failed late, so it is checked before the rename. The file also
    // has to be closed for writing before it can be run.
    if (::close(out) != 0 && ok) {
        *error = errnoText(QStringLiteral("cannot write %1").arg(target));
        ok = false;
    }
    if (ok && ::rename(tmpl.constData(), QFile::encodeName(target).constData()) != 0) {
        *error = errnoText(QStringLiteral("cannot put %1 in place").arg(target));
        ok = false;
    }
    if (!ok)
        ::unlink(tmpl.constData());
    return ok;
}

}  // namespace

ManifestFetch fetchManifestBody(const QString &url)
{
    // curl's global setup has to happen once per process, even if several threads fetch at the
    // same time.
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    ManifestFetch result;
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("cannot start a transfer");
        return result;
    }
    QByteArray body;
    // A body too long to keep is not received beyond the longest manifest.
    suite::CappedBody sink{&body, kManifestMaxBytes};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    // Keeps curl from using signals for its time limits, which would affect the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUpdateUserAgent);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // The start of the browser waits for this request: it must end.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two protocols, so an answer cannot send the transfer to a
    // local file, for example.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A test CA is trusted beside the system's, never instead of it.
    const QByteArray ca = qgetenv("SUITE_CA_FILE");
    suite::trustCaFileBesideSystemStore(curl, &ca);
    suite::installBodyCap(curl, &sink);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);

    // Stopping at the limit makes curl report an error, so this has to be tested before the result
    // code is judged. The body stays empty in this case.
    if (sink.overLimit || rc == CURLE_FILESIZE_EXCEEDED) {
        // The transfer itself was fine; the body is only too long to keep.
        result.ok = true;
        result.oversized = true;
        return result;
    }
    result.ok = rc == CURLE_OK;
    // curl does not fill the buffer for each error; the general text for the code then stands in.
    if (!result.ok)
        result.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    else
        result.body = body;
    return result;
}

int applyUpdateManifest(const QByteArray &json, TavloSettings &settings)
{
    rapidjson::Document doc;
    // Without recursion: nesting costs heap, bounded by the body's length.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.constData(), size_t(json.size()));
    // Text that does not parse, or lacks one of the two required objects, returns before any
    // setting is changed.
    if (doc.HasParseError() || !doc.IsObject())
        return 0;
    const rapidjson::Value *update = objectMember(doc, "update");
    const rapidjson::Value *examination = objectMember(doc, "examination");
    if (!update || !examination)
        return 0;
    const rapidjson::Value *browser = objectMember(doc, "browser");

    // A param that does not give a whole key leaves the built-in one.
    auto decryptedKey = [&settings](const QString &param) -> std::optional<QString> {
        const QString key = DecryptText(param, settings.manifestPair.key, settings.manifestPair.iv);
        // Both key and IV are used as 16 characters. A wrong manifest pair or damaged text seldom
        // gives that length, and then the earlier value stays.
        if (key.size() != 16)
            return std::nullopt;
        return key;
    };
    if (const auto p1 = stringMember(browser, "param1"))
        if (const auto key = decryptedKey(*p1))
            settings.m_strDataKey = *key;
    if (const auto p2 = stringMember(browser, "param2"))
        if (const auto iv = decryptedKey(*p2))
            settings.m_strDataIv = *iv;
    // Unlike the keys, the home page and the force flag are overwritten by each accepted manifest,
    // falling back to their defaults. They are set even when the function returns 0 for lack of a
    // newer build.
    settings.m_strHomePage = stringMember(browser, "xphome").value_or(QString::fromLatin1(kDefaultHomePage));
    settings.m_bForceUpdate = stringMember(update, "force").value_or(QStringLiteral("false")) == QLatin1String("true");

    // 0 stands for no usable number, so a missing one, a string or a value beyond 32 bits
    // announces no update.
    int build = 0;
    if (const auto m = update->FindMember("buildnumber"); m != update->MemberEnd() && m->value.IsInt())
        build = m->value.GetInt();
    if (build != 0 && build > settings.m_nBuildNumber) {
        settings.m_bUpdateAvailable = true;
        return 1;
    }
    return 0;
}

int FetchUpdateManifest(bool isBrowser, ShareMemory *share, TavloSettings &settings)
{
    QByteArray text;
    // A sub-process asks the server only if there is no shared copy or it is empty.
    if (isBrowser || !share || share->manifest().isEmpty()) {
        const ManifestFetch fetch = fetchManifestBody(settings.m_strUpdateUrl);
        // A failed transfer ends here, before an older shared copy could be evaluated. An error
        // status or an oversized body does not, and falls through to that copy.
        if (!fetch.ok)
            return 0;
        // An error page is no manifest, and an oversized body is not kept.
        const bool keep = !fetch.oversized && fetch.status >= 200 && fetch.status < 300;
        if (keep) {
            if (share)
                share->setManifest(fetch.body);
            else
                text = fetch.body;
        }
    }
    // With a share the text is always read back from it: either the body just stored or, if that
    // was not kept, the previous content.
    if (share)
        text = share->manifest();
    if (text.isEmpty())
        return 0;
    return applyUpdateManifest(text, settings);
}

QString updaterCopyFolder(QString *error)
{
    QString dummy;
    QString &err = error ? *error : dummy;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime folder that is relative or does not exist is passed over for the temporary one.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/tavlo-updater");
        // A refusal here leaves its text in the error even if the temporary folder then works, so
        // callers must go by the returned path.
        if (privateFolder(folder, &err))
            return folder;
    }
    const QString folder = QDir::cleanPath(platform::tempDir()) + QStringLiteral("/tavlo-updater-%1").arg(::geteuid());
    if (privateFolder(folder, &err))
        return folder;
    return {};
}

UpdaterStart StartUpdater(const TavloSettings &settings, const QString &rensaPath, const QString &folder)
{
    UpdaterStart result;
    QString dir = folder;
    if (dir.isEmpty()) {
        dir = updaterCopyFolder(&result.error);
        if (dir.isEmpty())
            return result;
    }
    const QString source = rensaPath.isEmpty() ? platform::executableDir() + QStringLiteral("/rensa") : rensaPath;

    // The second name is tried when the first is running or could not be copied. If both fail, the
    // error of the second one is reported.
    for (const char *name : {"DornaUpdate", "DornaUpdate2"}) {
        const QString target = dir + QLatin1Char('/') + QLatin1String(name);
        if (isRunningProgram(target)) {
            result.error = QStringLiteral("%1 is running").arg(target);
            continue;
        }
        if (copyExecutable(source, target, &result.error)) {
            result.copyPath = target;
            break;
        }
    }
    if (result.copyPath.isEmpty())
        return result;

    // Clears what a refused folder or a busy first name left behind, now that a copy is in place.
    result.error.clear();
    result.arguments = {QStringLiteral("/pid:") + settings.m_strModule, QStringLiteral("/vid:") + settings.m_strVersion};
    const platform::SpawnResult spawned = platform::spawnDetached(result.copyPath, result.arguments);
    // copyPath stays filled even if the spawn fails, so started is what tells whether the updater
    // runs.
    result.started = spawned.started;
    result.pid = spawned.pid;
    result.error = spawned.error;
    return result;
}

}  // namespace tavlo
