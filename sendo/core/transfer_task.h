#pragma once
// Transfer tasks and their file entries, as kept in memory and written into
// "tasks.data" (little endian, UTF-16 texts NUL-terminated in fixed fields).
#include "sendo/core/course_task.h"
#include "sendo/core/transfer_session.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace sendo {


// Entry flags.
enum EntryFlag : int {
    kEntrySingle = 1,       // a file sent on its own (single file, index file)
    kEntryFolder = 2,
    kEntryCourseware = 8,   // part of a web courseware task
    kEntryTemporary = 0x8000,  // a local file deleted once transferred
};
constexpr int kFlagsSingleFile = kEntrySingle;
constexpr int kFlagsCoursewareFolder = kEntryFolder | kEntryCourseware;  // 10
constexpr int kFlagsCoursewareFile = kEntryCourseware;                   // 8
constexpr int kFlagsIndexFile = kEntryTemporary | kEntryCourseware | kEntrySingle;  // 0x8009

// Task (and entry) states.
enum TaskState : int {
    kStateQueued = 1,
    kStateUploading = 2,
    kStatePaused = 3,
    kStateComplete = 4,
    kStateConnectFailed = 104,
    kStateGlobalFailure = 105,
    kStateGreetRefused = 106,
    kStateOpenFailed = 107,
    kStateCompletionUnreported = 108,  // all bytes sent, the service has not taken the report yet
    kStateStartFailed = 109,
};
bool isErrorState(int state);
QString stateText(int state);

enum TaskKind : int { kKindSingleFile = 32, kKindCourseware = 37 };

struct FileEntry
{
    static constexpr int kRecordSize = 3120;
    static constexpr int kLocalPathUnits = 260;
    static constexpr int kRemotePathUnits = 1024;
    static constexpr int kRelativeNameUnits = 260;

    QString localPath;
    QString remotePath;
    QString relativeName;  // inside the courseware folder, "\" between parts
    qint64 size = 0;
    qint64 transferred = 0;
    int state = kStateQueued;
    int flags = 0;
    int id = 0;

    // Kept beside the record (upload_notes.h): the upload on the transfer
    // server once it was created, and the local file's length and
    // modification time at that moment (-1: not known).
    QString uploadUrl;
    qint64 fileLength = -1;
    qint64 fileModifiedNs = -1;

    QByteArray toRecord() const;
    static bool fromRecord(const QByteArray &record, FileEntry *entry);
    // Whether every text field of the record ends with its NUL inside it.
    static bool textsTerminated(const QByteArray &record);
};

struct TransferTask
{
    static constexpr int kRecordSize = 5576;
    static constexpr int kCourseNameUnits = 1024;
    static constexpr int kServerTextUnits = 260;
    static constexpr int kRemotePathUnits = 1024;
    static constexpr int kCourseIdUnits = 64;
    static constexpr int kTemplateUnits = 128;
    static constexpr int kBasePathUnits = 64;
    static constexpr int kHostUnits = 64;
    static constexpr int kDefaultPort = 8852;

    int kind = kKindSingleFile;
    int state = kStateQueued;
    QString courseName;
    quint16 percent = 0;
    quint16 tenths = 0;
    QString serverText;
    quint32 serverAddress = 0;  // IPv4, host byte order
    int serverPort = kDefaultPort;
    QString remotePath;
    int id = 0;
    qint64 totalSize = 0;
    int currentEntry = 0;
    int retries = 0;
    int nid = 0;
    QString courseId;
    QString pathTemplate;
    int type = 0;
    int style = 0;
    int version = 0;
    QString basePath;
    int serverId = 0;
    QString serviceHost;
    int servicePort = 0;
    QString token;

    // Web courseware: what its index file was written from, kept to write
    // it again when the temporary file is gone.
    QString entryPage;
    QString indexFolder;

    std::vector<FileEntry> entries;
    std::unique_ptr<TransferSession> session;  // the running transfer, if any
    bool reportInFlight = false;               // the completion report is being sent

    // Fills the course values of a new task.
    void takeCourse(const CourseTaskRecord &record);
    // The record; `protectedToken` (256 bytes) goes into the token field.
    QByteArray toRecord(const QByteArray &protectedToken) const;
    static bool fromRecord(const QByteArray &record, TransferTask *task, QByteArray *protectedToken);
    // Whether every text field of the record ends with its NUL inside it.
    static bool textsTerminated(const QByteArray &record);

    FileEntry *current();
    // Progress from the entries' counters (a total of 0 counts as complete).
    void recomputeProgress();
    double progressFraction() const;
};

// Removes the task's temporary files (a web courseware's index file) that
// were not uploaded yet: the task is given up.
void removeTemporaryFiles(const TransferTask &task);

// Text helpers of the fixed fields.
void putText(QByteArray &record, int offset, int units, const QString &text);
QString getText(const QByteArray &record, int offset, int units);
bool fitsField(const QString &text, int units);  // room for the text and its NUL

}  // namespace sendo
