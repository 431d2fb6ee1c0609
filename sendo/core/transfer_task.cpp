/*
 * Converts transfer tasks and their file entries to fixed-size little-endian records and back, and
 * works out state texts and progress. entryLayout() and taskLayout() each name a record's fields
 * once; the functor handed to them writes, reads or checks a field, so the three passes share the
 * same offsets. A record starts zero-filled, which supplies the padding and the NUL after each
 * text. The task's token stays outside the layout: callers pass its protected bytes in and get
 * them back beside the task.
 */
#include "sendo/core/transfer_task.h"

#include "sendo/core/sendo_texts.h"
#include "sendo/core/transfer_session.h"

#include <QFile>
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
    // One unit is kept for the NUL: 259 units fit a field of 260, 260 do not.
    return text.size() < units;
}

void putText(QByteArray &record, int offset, int units, const QString &text)
{
    // Longer text is cut to units - 1 without notice. Just the characters are written, so the
    // field ends in a NUL only if the record was zeroed beforehand, as toRecord() does.
    const int n = qMin(int(text.size()), units - 1);
    for (int i = 0; i < n; ++i)
        putU16(record, offset + 2 * i, text[i].unicode());
    // the rest of the field stays zero
}

QString getText(const QByteArray &record, int offset, int units)
{
    int n = 0;
    // The bound is tested first, so a field without a NUL yields all its units and the read does
    // not run into the next field.
    while (n < units && getU16(record, offset + 2 * n) != 0)
        ++n;
    QString out(n, Qt::Uninitialized);
    QChar *to = out.data();
    for (int i = 0; i < n; ++i)
        to[i] = QChar(getU16(record, offset + 2 * i));
    return out;
}

namespace {

// Writes the fields a record layout names.
struct RecordWriter
{
    QByteArray &r;
    void operator()(int offset, int units, const QString &v) { putText(r, offset, units, v); }
    void operator()(int offset, qint32 v) { putI32(r, offset, v); }
    // The bit pattern is kept: 0xFFFFFFFF goes out as -1, and RecordReader casts it back to the
    // same unsigned value.
    void operator()(int offset, quint32 v) { putI32(r, offset, qint32(v)); }
    void operator()(int offset, quint16 v) { putU16(r, offset, v); }
    void operator()(int offset, qint64 v) { putI64(r, offset, v); }
};

// Reads the fields a record layout names.
struct RecordReader
{
    const QByteArray &r;
    void operator()(int offset, int units, QString &v) { v = getText(r, offset, units); }
    void operator()(int offset, qint32 &v) { v = getI32(r, offset); }
    void operator()(int offset, quint32 &v) { v = quint32(getI32(r, offset)); }
    void operator()(int offset, quint16 &v) { v = getU16(r, offset); }
    void operator()(int offset, qint64 &v) { v = getI64(r, offset); }
};

// Checks that every text field a record layout names ends with its NUL
// inside the field.
struct TextsTerminated
{
    const QByteArray &r;
    bool ok = true;
    void operator()(int offset, int units, const QString &)
    {
        bool nul = false;
        for (int i = 0; i < units && !nul; ++i)
            nul = getU16(r, offset + 2 * i) == 0;
        ok = ok && nul;
    }
    template <class Number>
    void operator()(int, const Number &)
    {
    }
};

// The layout of an entry's record: each field's offset (and length in
// UTF-16 units for texts), little-endian, the rest zero.
template <class Field, class Entry>
void entryLayout(Field &&field, Entry &e)
{
    // Offsets are byte positions while lengths count 2-byte units: 260 units fill 520 bytes, so
    // the next field starts at 520, and its 1024 units lead to 520 + 2048 = 2568. Moving a field
    // makes records already written unreadable.
    field(0, FileEntry::kLocalPathUnits, e.localPath);
    field(520, FileEntry::kRemotePathUnits, e.remotePath);
    field(2568, FileEntry::kRelativeNameUnits, e.relativeName);
    field(3088, e.size);
    field(3096, e.transferred);
    field(3104, e.state);
    field(3108, e.flags);
    field(3112, e.id);
}

// The layout of a task's record, as above; the protected token follows at
// kTokenOffset.
constexpr int kTokenOffset = 5320;
// 5320 + 256 = 5576, so the token ends exactly at kRecordSize.
constexpr int kTokenBytes = 256;

// The member's type picks the functor's overload and with it the stored width: percent as quint16
// takes 2 bytes, an int takes 4. Changing a member's type therefore changes the format.
template <class Field, class Task>
void taskLayout(Field &&field, Task &t)
{
    field(0, t.kind);
    field(4, t.state);
    field(8, TransferTask::kCourseNameUnits, t.courseName);
    field(2056, t.percent);
    field(2058, t.tenths);
    field(2060, TransferTask::kServerTextUnits, t.serverText);
    field(2580, t.serverAddress);
    field(2584, t.serverPort);
    field(2588, TransferTask::kRemotePathUnits, t.remotePath);
    field(4636, t.id);
    field(4640, t.totalSize);
    field(4648, t.currentEntry);
    field(4652, t.retries);
    field(4656, t.nid);
    field(4660, TransferTask::kCourseIdUnits, t.courseId);
    field(4788, TransferTask::kTemplateUnits, t.pathTemplate);
    field(5044, t.type);
    field(5048, t.style);
    field(5052, t.version);
    field(5056, TransferTask::kBasePathUnits, t.basePath);
    field(5184, t.serverId);
    field(5188, TransferTask::kHostUnits, t.serviceHost);
    field(5316, t.servicePort);
}

}  // namespace

QByteArray FileEntry::toRecord() const
{
    QByteArray r(kRecordSize, '\0');
    entryLayout(RecordWriter{r}, *this);
    return r;
}

bool FileEntry::fromRecord(const QByteArray &r, FileEntry *e)
{
    // The size is the only thing tested here. uploadUrl, fileLength and fileModifiedNs have no
    // place in the record and keep what *e held.
    if (r.size() != kRecordSize)
        return false;
    entryLayout(RecordReader{r}, *e);
    return true;
}

bool FileEntry::textsTerminated(const QByteArray &r)
{
    if (r.size() != kRecordSize)
        return false;
    // A named object, so the layout works on it by reference and ok can be read afterwards. The
    // blank entry only supplies the members' types.
    TextsTerminated check{r};
    const FileEntry shape;
    entryLayout(check, shape);
    return check.ok;
}

void TransferTask::takeCourse(const CourseTaskRecord &c)
{
    courseName = c.courseName;
    serverText = c.server;
    // Port 0 counts as not given and becomes 8852. serverAddress is not set here.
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
    taskLayout(RecordWriter{r}, *this);
    // A token of another length leaves its field zero, and the record is still returned.
    if (protectedToken.size() == kTokenBytes)
        memcpy(r.data() + kTokenOffset, protectedToken.constData(), kTokenBytes);
    return r;
}

bool TransferTask::fromRecord(const QByteArray &r, TransferTask *t, QByteArray *protectedToken)
{
    if (r.size() != kRecordSize)
        return false;
    taskLayout(RecordReader{r}, *t);
    if (protectedToken)
        *protectedToken = r.mid(kTokenOffset, kTokenBytes);
    return true;
}

bool TransferTask::textsTerminated(const QByteArray &r)
{
    if (r.size() != kRecordSize)
        return false;
    TextsTerminated check{r};
    const TransferTask shape;
    taskLayout(check, shape);
    return check.ok;
}

void removeTemporaryFiles(const TransferTask &task)
{
    // A completed entry's file is left alone, and a failed removal is ignored.
    for (const FileEntry &e : task.entries)
        if ((e.flags & kEntryTemporary) && e.state != kStateComplete)
            QFile::remove(e.localPath);
}

FileEntry *TransferTask::current()
{
    // currentEntry can come straight from a record, so it is checked on each use. The pointer
    // holds until entries is resized.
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
    // Both values are cut, not rounded: f = 0.4567 gives percent 45 and tenths int(456.7) % 10 =
    // 6, together 45.6. So percent is 100 only once f reaches 1.
    percent = quint16(int(f * 100));
    tenths = quint16(int(f * 1000) % 10);
}

}  // namespace sendo
