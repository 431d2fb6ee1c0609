#include "sendo/core/transfer_task.h"

#include "sendo/core/sendo_texts.h"
#include "sendo/core/transfer_session.h"

#include <QtEndian>

#include <cstring>

namespace sendo {
namespace {

void putI32(QByteArray &r, int offset, qint32 v) { qToLittleEndian<qint32>(v, r.data() + offset); }
void putU16(QByteArray &r, int offset, quint16 v) { qToLittleEndian<quint16>(v, r.data() + offset); }
void putI64(QByteArray &r, int offset, qint64 v) { qToLittleEndian<qint64>(v, r.data() + offset); }
qint32 getI32(const QByteArray &r, int offset) { return qFromLittleEndian<qint32>(r.constData() + offset); }
quint16 getU16(const QByteArray &r, int offset) { return qFromLittleEndian<quint16>(r.constData() + offset); }
qint64 getI64(const QByteArray &r, int offset) { return qFromLittleEndian<qint64>(r.constData() + offset); }

}  // namespace

bool isErrorState(int state)
{
    return state >= 104 && state <= 109;
}

QString stateText(int state)
{
    switch (state) {
    case kStateQueued:
        return texts::kStateQueued;
    case kStateUploading:
        return texts::kStateUploading;
    case kStatePaused:
        return texts::kStatePaused;
    case kStateComplete:
        return texts::kStateComplete;
    default:
        return isErrorState(state) ? texts::kStateError : QString();
    }
}

bool fitsField(const QString &text, int units)
{
    return text.size() < units;
}

void putText(QByteArray &record, int offset, int units, const QString &text)
{
    const int n = qMin(int(text.size()), units - 1);
    for (int i = 0; i < n; ++i)
        putU16(record, offset + 2 * i, text[i].unicode());
    // the rest of the field stays zero
}

QString getText(const QByteArray &record, int offset, int units)
{
    int n = 0;
    while (n < units && getU16(record, offset + 2 * n) != 0)
        ++n;
    QString out(n, Qt::Uninitialized);
    QChar *to = out.data();
    for (int i = 0; i < n; ++i)
        to[i] = QChar(getU16(record, offset + 2 * i));
    return out;
}

QByteArray FileEntry::toRecord() const
{
    QByteArray r(kRecordSize, '\0');
    putText(r, 0, kLocalPathUnits, localPath);
    putText(r, 520, kRemotePathUnits, remotePath);
    putText(r, 2568, kRelativeNameUnits, relativeName);
    putI64(r, 3088, size);
    putI64(r, 3096, transferred);
    putI32(r, 3104, state);
    putI32(r, 3108, flags);
    putI32(r, 3112, id);
    return r;
}

bool FileEntry::fromRecord(const QByteArray &r, FileEntry *e)
{
    if (r.size() != kRecordSize)
        return false;
    e->localPath = getText(r, 0, kLocalPathUnits);
    e->remotePath = getText(r, 520, kRemotePathUnits);
    e->relativeName = getText(r, 2568, kRelativeNameUnits);
    e->size = getI64(r, 3088);
    e->transferred = getI64(r, 3096);
    e->state = getI32(r, 3104);
    e->flags = getI32(r, 3108);
    e->id = getI32(r, 3112);
    return true;
}

void TransferTask::takeCourse(const CourseTaskRecord &c)
{
    courseName = c.courseName;
    serverText = c.server;
    serverPort = c.port == 0 ? kDefaultPort : c.port;
    nid = c.nid;
    courseId = c.courseId;
    pathTemplate = c.pathTemplate;
    type = c.type;
    style = c.style;
    version = c.version;
    basePath = c.basePath;
    serverId = c.serverId;
    serviceHost = c.serviceHost;
    servicePort = c.servicePort;
    token = c.token;
}

QByteArray TransferTask::toRecord(const QByteArray &protectedToken) const
{
    QByteArray r(kRecordSize, '\0');
    putI32(r, 0, kind);
    putI32(r, 4, state);
    putText(r, 8, kCourseNameUnits, courseName);
    putU16(r, 2056, percent);
    putU16(r, 2058, tenths);
    putText(r, 2060, kServerTextUnits, serverText);
    putI32(r, 2580, qint32(serverAddress));
    putI32(r, 2584, serverPort);
    putText(r, 2588, kRemotePathUnits, remotePath);
    putI32(r, 4636, id);
    putI64(r, 4640, totalSize);
    putI32(r, 4648, currentEntry);
    putI32(r, 4652, retries);
    putI32(r, 4656, nid);
    putText(r, 4660, kCourseIdUnits, courseId);
    putText(r, 4788, kTemplateUnits, pathTemplate);
    putI32(r, 5044, type);
    putI32(r, 5048, style);
    putI32(r, 5052, version);
    putText(r, 5056, kBasePathUnits, basePath);
    putI32(r, 5184, serverId);
    putText(r, 5188, kHostUnits, serviceHost);
    putI32(r, 5316, servicePort);
    if (protectedToken.size() == 256)
        memcpy(r.data() + 5320, protectedToken.constData(), 256);
    return r;
}

bool TransferTask::fromRecord(const QByteArray &r, TransferTask *t, QByteArray *protectedToken)
{
    if (r.size() != kRecordSize)
        return false;
    t->kind = getI32(r, 0);
    t->state = getI32(r, 4);
    t->courseName = getText(r, 8, kCourseNameUnits);
    t->percent = getU16(r, 2056);
    t->tenths = getU16(r, 2058);
    t->serverText = getText(r, 2060, kServerTextUnits);
    t->serverAddress = quint32(getI32(r, 2580));
    t->serverPort = getI32(r, 2584);
    t->remotePath = getText(r, 2588, kRemotePathUnits);
    t->id = getI32(r, 4636);
    t->totalSize = getI64(r, 4640);
    t->currentEntry = getI32(r, 4648);
    t->retries = getI32(r, 4652);
    t->nid = getI32(r, 4656);
    t->courseId = getText(r, 4660, kCourseIdUnits);
    t->pathTemplate = getText(r, 4788, kTemplateUnits);
    t->type = getI32(r, 5044);
    t->style = getI32(r, 5048);
    t->version = getI32(r, 5052);
    t->basePath = getText(r, 5056, kBasePathUnits);
    t->serverId = getI32(r, 5184);
    t->serviceHost = getText(r, 5188, kHostUnits);
    t->servicePort = getI32(r, 5316);
    if (protectedToken)
        *protectedToken = r.mid(5320, 256);
    return true;
}

FileEntry *TransferTask::current()
{
    if (currentEntry < 0 || currentEntry >= int(entries.size()))
        return nullptr;
    return &entries[size_t(currentEntry)];
}

double TransferTask::progressFraction() const
{
    if (totalSize <= 0)
        return 1.0;
    qint64 sum = 0;
    for (const FileEntry &e : entries)
        sum += e.transferred;
    return qMin(1.0, double(sum) / double(totalSize));
}

void TransferTask::recomputeProgress()
{
    const double f = progressFraction();
    percent = quint16(int(f * 100));
    tenths = quint16(int(f * 1000) % 10);
}

}  // namespace sendo
