/*
 * Talks to the course service over blocking libcurl calls with JSON replies. Each request function
 * builds an address and, for a POST, a body, passes both to perform, then lets a parse function
 * decide whether a 2xx answer really counts as success. Transport errors, other HTTP statuses and
 * refused replies all come back as a ServiceReply with ok false and a text. The task query comes
 * first, because the record it fills supplies the host, nid and token of the resource report.
 * Apart from the DNS cache, calls share no state: each makes and destroys its own easy handle.
 */
#include "sendo/core/course_service.h"

#include "common/http_client.h"
#include "sendo/core/launch.h"
#include "sendo/core/sendo_texts.h"

#include <QUrl>

#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <mutex>

namespace sendo::course_service {
namespace {

// One DNS cache for every call of the process.
class SharedDns
{
public:
    // The local static is built once even if two threads arrive together, so the global init and
    // the share setup are complete before either gets the handle.
    static CURLSH *handle()
    {
        static SharedDns instance;
        return instance.m_share;
    }

private:
    SharedDns()
    {
        curl_global_init(CURL_GLOBAL_ALL);
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, unlock);
        // The callbacks are static members because libcurl takes plain function pointers; this
        // pointer leads them back to the mutex.
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    }
    static void lock(CURL *, curl_lock_data, curl_lock_access, void *user)
    {
        static_cast<SharedDns *>(user)->m_mutex.lock();
    }
    static void unlock(CURL *, curl_lock_data, void *user) { static_cast<SharedDns *>(user)->m_mutex.unlock(); }

    CURLSH *m_share = nullptr;
    // Calls on several threads may use the share at once, which libcurl permits only with lock
    // callbacks. One mutex serves whatever data and access kind is asked for, so readers also wait
    // for each other.
    std::mutex m_mutex;
};

struct Call
{
    bool post = false;
    QString url;
    QByteArray body;
};

// Runs one request and succeeds only on a completed transfer with a 2xx status. The reply buffer
// is emptied when the size cap was hit, but may hold a partial or error body after other failures,
// so callers must check ok before reading it.
ServiceReply perform(const Call &call, QByteArray *reply)
{
    // Must come before curl_easy_init: on the first call this also runs curl_global_init.
    CURLSH *share = SharedDns::handle();
    CURL *curl = curl_easy_init();
    if (!curl)
        return {false, QStringLiteral("curl init failed")};
    const QByteArray url = call.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_SHARE, share);
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, 300L);
    // Keeps libcurl from using signals for its timeouts, which matters because calls run on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    suite::CappedBody sink{reply, kMaxReplyBytes};
    suite::installBodyCap(curl, &sink);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A test CA is trusted beside the system's, never instead of it.
    const QByteArray ca = qgetenv("SUITE_CA_FILE");
    suite::trustCaFileBesideSystemStore(curl, &ca);
    curl_slist *headers = nullptr;
    if (call.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the bytes, so call.body must stay unchanged
        // until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(call.body.size()));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(kReportTotalTimeoutMs));
        headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
        // An empty value removes the header, so libcurl does not hold back a larger body while
        // waiting for "100 Continue".
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    } else {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(kQueryTotalTimeoutMs));
        // Redirects are followed for GET only. A POST answered with 302 ends below as "HTTP status
        // 302" and is not sent again elsewhere.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // The token travels in the address: a redirect may only lead to https.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status has to be read before cleanup destroys the handle. It stays 0 when no answer
    // arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Tested before the general error, since a transfer stopped by the cap also ends with a
    // failing rc and would otherwise be reported with a less exact text.
    if (sink.overLimit || rc == CURLE_FILESIZE_EXCEEDED) {
        reply->clear();
        return {false, suite::bodyTooLargeMessage(kMaxReplyBytes)};
    }
    if (rc != CURLE_OK)
        return {false, QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc))};
    if (status < 200 || status > 299)
        return {false, QStringLiteral("HTTP status %1").arg(status)};
    return {true, {}};
}

QString serviceBase(const QString &host)
{
    QString base = QStringLiteral("https://") + host;
    bool ok = false;
    const int port = qEnvironmentVariable("SENDO_COURSE_SERVICE_PORT").toInt(&ok);
    if (ok && port > 0 && port < 65536)
        base += QLatin1Char(':') + QString::number(port);
    return base + QStringLiteral("/interfaces/opn_elearn.ashx");
}

// Encodes reserved characters as well, so a value such as "a&b" becomes "a%26b" and cannot start
// another query parameter.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Requires an integer: a missing errcode, the string "0" or the fraction 0.5 is refused just like
// -1.
bool nonNegativeErrcode(const rapidjson::Value &doc)
{
    if (!doc.IsObject())
        return false;
    const auto it = doc.FindMember("errcode");
    return it != doc.MemberEnd() && it->value.IsInt64() && it->value.GetInt64() >= 0;
}

// A missing member and one of another type both read as empty text. The explicit length keeps text
// after an embedded NUL.
QString textMember(const rapidjson::Value &obj, const char *name)
{
    const auto it = obj.FindMember(name);
    if (it == obj.MemberEnd() || !it->value.IsString())
        return {};
    return QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
}

// Parsed without recursion: the depth of a reply is limited only by its
// length, never by the stack.
void parseReply(rapidjson::Document &doc, const QByteArray &json)
{
    doc.Parse<rapidjson::kParseIterativeFlag>(json.constData(), size_t(json.size()));
}

// A missing member, a fraction or a number outside the int range reads as 0.
int intMember(const rapidjson::Value &obj, const char *name)
{
    const auto it = obj.FindMember(name);
    return it != obj.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

}  // namespace

QString queryUrl(const QString &host, const QString &courseId, const QString &token)
{
    // Both values go in with one arg call. With two chained calls, a percent escape inside the
    // encoded course id could be taken for a place marker.
    return serviceBase(host) + QStringLiteral("?cmd=14&courseid=%1&token=%2").arg(encoded(courseId), encoded(token));
}

QString reportUrl(const QString &host, int nid, const QString &token)
{
    // Chaining is fine here because nid goes in first and adds only digits, while the encoded
    // token goes in last and is not scanned again.
    return serviceBase(host) + QStringLiteral("?cmd=16&nid=%1&token=%2").arg(nid).arg(encoded(token));
}

QString completionUrl(const QString &host, int nid, const QString &token)
{
    return serviceBase(host) + QStringLiteral("?cmd=15&nid=%1&token=%2").arg(nid).arg(encoded(token));
}

// Accepts a reply with exactly one item, a nid of at least 1 and a course id of three or more
// characters; other missing fields become empty or 0. The caller's record changes only on success.
bool parseTaskReply(const QByteArray &json, CourseTaskRecord *record)
{
    rapidjson::Document doc;
    parseReply(doc, json);
    if (doc.HasParseError() || !nonNegativeErrcode(doc))
        return false;
    const auto items = doc.FindMember("items");
    if (items == doc.MemberEnd() || !items->value.IsArray() || items->value.Size() != 1)
        return false;
    const rapidjson::Value &item = items->value[0];
    if (!item.IsObject())
        return false;
    const auto nid = item.FindMember("nid");
    if (nid == item.MemberEnd() || !nid->value.IsInt() || nid->value.GetInt() < 1)
        return false;
    const QString courseId = textMember(item, "courseid");
    if (courseId.size() <= 2)
        return false;
    // Starting from the caller's record keeps the service host, port and token, which the reply
    // does not set.
    CourseTaskRecord r = *record;
    r.nid = nid->value.GetInt();
    r.courseId = courseId;
    r.courseName = textMember(item, "cname");
    r.pathTemplate = textMember(item, "pformat");
    r.server = textMember(item, "saddr");
    r.basePath = textMember(item, "spath");
    r.status = intMember(item, "nstatus");
    r.type = intMember(item, "ntype");
    r.style = intMember(item, "style");
    r.version = intMember(item, "ver");
    r.port = intMember(item, "sport");
    r.serverId = intMember(item, "spid");
    // Texts that do not fit the record fail the query instead of being cut.
    if (r.courseId.size() > CourseTaskRecord::kCourseIdMax || r.courseName.size() > CourseTaskRecord::kCourseNameMax
        || r.pathTemplate.size() > CourseTaskRecord::kTemplateMax || r.server.size() > CourseTaskRecord::kServerMax
        || r.basePath.size() > CourseTaskRecord::kBasePathMax)
        return false;
    *record = r;
    return true;
}

bool parseStatusReply(const QByteArray &json)
{
    rapidjson::Document doc;
    parseReply(doc, json);
    return !doc.HasParseError() && nonNegativeErrcode(doc);
}

// The nid, version and path come from the caller unchecked. Status 1 marks this report, where
// completionBody sends 2.
QByteArray resourceReportBody(const ResourceReport &report)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const auto text = [&w](const QString &s) {
        const QByteArray u = s.toUtf8();
        w.String(u.constData(), rapidjson::SizeType(u.size()));
    };
    w.StartObject();
    w.Key("nid");
    w.Int(report.nid);
    w.Key("filesize");
    w.Int64(report.fileSize);
    w.Key("path");
    text(report.path);
    w.Key("nstatus");
    w.Int(1);
    w.Key("ver");
    w.Int(report.version);
    w.Key("ext");
    text(report.ext);
    w.Key("image");
    w.String("");
    w.Key("width");
    w.Int(report.measures.width);
    w.Key("height");
    w.Int(report.measures.height);
    w.Key("bitrate");
    w.Double(report.measures.bitRate);
    w.Key("framerate");
    w.Double(report.measures.frameRate);
    w.Key("duration");
    w.Double(report.measures.duration);
    w.EndObject();
    // Copies the bytes out, as the buffer ends with this function.
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

QByteArray completionBody(int nid)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const QByteArray info = texts::kCompletionStatusInfo.toUtf8();
    w.StartObject();
    w.Key("nid");
    w.Int(nid);
    w.Key("statusinfo");
    w.String(info.constData(), rapidjson::SizeType(info.size()));
    w.Key("nstatus");
    w.Int(2);
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// The reply is parsed into a local record preset with the launch values, so a failed query leaves
// the caller's record untouched. The course id of an accepted reply replaces the launch's.
ServiceReply queryTask(const LaunchParams &launch, CourseTaskRecord *record)
{
    QByteArray reply;
    ServiceReply r = perform({false, queryUrl(launch.host, launch.courseId, launch.token), {}}, &reply);
    if (!r.ok)
        return r;
    CourseTaskRecord filled;
    filled.courseId = launch.courseId;
    filled.serviceHost = launch.host;
    filled.servicePort = launch.port;
    filled.token = launch.token;
    if (!parseTaskReply(reply, &filled))
        return {false, QStringLiteral("the task reply was not accepted")};
    *record = filled;
    return {true, {}};
}

ServiceReply reportResource(const CourseTaskRecord &record, const ResourceReport &report)
{
    // Both conditions must hold to skip the request: "notes" without an extension sends nothing,
    // but "notes." contains a dot and is reported.
    if (report.ext.isEmpty() && !report.path.contains(QLatin1Char('.')))
        return {true, {}};
    QByteArray reply;
    ServiceReply r =
        perform({true, reportUrl(record.serviceHost, record.nid, record.token), resourceReportBody(report)}, &reply);
    // A 2xx status alone is not enough; the body must also carry an acceptable errcode. If perform
    // failed, its own error is passed on.
    if (r.ok && !parseStatusReply(reply))
        return {false, QStringLiteral("the report reply was not accepted")};
    return r;
}

ServiceReply reportCompletion(const QString &host, int nid, const QString &token)
{
    QByteArray reply;
    ServiceReply r = perform({true, completionUrl(host, nid, token), completionBody(nid)}, &reply);
    if (r.ok && !parseStatusReply(reply))
        return {false, QStringLiteral("the completion reply was not accepted")};
    return r;
}

}  // namespace sendo::course_service
