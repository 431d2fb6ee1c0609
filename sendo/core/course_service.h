#pragma once
// The course task service "/interfaces/opn_elearn.ashx" on the launch's
// host, over HTTPS with the server's certificate and name verified:
//   cmd=14  GET   the upload task of a course
//   cmd=16  POST  the chosen resource with its measurements
//   cmd=15  POST  the upload is complete
// Every call blocks its caller; the window runs them on a worker thread.
//
// SENDO_COURSE_SERVICE_PORT: the port the service is reached on (tests run
// it on a free loopback port); unset, the HTTPS default of the host is used
// and the launch's own port is never taken.
#include "sendo/core/course_task.h"
#include "sendo/core/media_probe.h"

#include <QByteArray>
#include <QString>

namespace sendo {

struct LaunchParams;

struct ResourceReport
{
    int nid = 0;
    qint64 fileSize = 0;
    QString path;  // the file's name, "index.xml" for web courseware
    int version = 0;
    QString ext;   // after the last "." of the local name, "xml" for web courseware
    ReportMeasures measures;
};

struct ServiceReply
{
    bool ok = false;
    QString error;  // what went wrong, for diagnostics (never shown with the token)
};

namespace course_service {

constexpr const char *kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/46.0.2490.86 Safari/537.36";
// Upper bounds of a whole call, so a stalled server never holds a launch
// or a finished task for ever.
constexpr int kQueryTotalTimeoutMs = 60000;
constexpr int kReportTotalTimeoutMs = 90000;
// Longest reply taken from the service. Its replies are a few hundred bytes;
// a longer one fails the call before more of it is held in memory.
constexpr qint64 kMaxReplyBytes = 1024 * 1024;

// "https://<host>[:<override port>]/interfaces/opn_elearn.ashx?cmd=.."
// with the course id and token percent-encoded.
QString queryUrl(const QString &host, const QString &courseId, const QString &token);
QString reportUrl(const QString &host, int nid, const QString &token);
QString completionUrl(const QString &host, int nid, const QString &token);

// The acceptance rules of the replies.
bool parseTaskReply(const QByteArray &json, CourseTaskRecord *record);
bool parseStatusReply(const QByteArray &json);
QByteArray resourceReportBody(const ResourceReport &report);
QByteArray completionBody(int nid);

// Task query: fills `record` (launch values and reply) on success.
ServiceReply queryTask(const LaunchParams &launch, CourseTaskRecord *record);
// Resource report; a local name without "." sends nothing and succeeds.
ServiceReply reportResource(const CourseTaskRecord &record, const ResourceReport &report);
ServiceReply reportCompletion(const QString &host, int nid, const QString &token);

}  // namespace course_service
}  // namespace sendo
