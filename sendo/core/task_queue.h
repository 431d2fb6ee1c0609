#pragma once
// The list of transfer tasks and what moves them: the one-second stepping,
// the transfer component's notices (message 1124), the author's pause,
// start and delete, the completion report and "tasks.data".
#include "sendo/core/course_task.h"
#include "sendo/core/sendo_settings.h"
#include "sendo/core/task_file_lock.h"
#include "sendo/core/transfer_task.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace qrres {
class ComponentLibrary;
class QrResWindowTarget;
}

namespace sendo {

constexpr int kTransferMessage = 1124;  // WM_USER + 100
constexpr int kMaxRetries = 5;
constexpr int kUploadUrlUnits = 260;  // the answer buffer of an opened entry

enum AddTaskStatus : int {
    kTaskAdded = 0,
    kTaskExists = 1,        // an unfinished task uploads this very file there already
    kTaskPathBusy = 2,      // an unfinished task uploads another file to that remote path
    kTaskAddFailed = -1,
};

// What reading "tasks.data" back gave.
struct RestoreReport
{
    int restored = 0;
    int skipped = 0;          // blocks that failed a check
    bool damaged = false;     // part of the file could not be read as blocks
    bool unreadable = false;  // the file could not be read at all (not this user's, say)
};

class TaskQueue : public QObject
{
    Q_OBJECT
public:
    // Sends the completion report; true when the service accepted it.
    // Runs on a worker thread.
    using CompletionReporter = std::function<bool(const QString &host, int nid, const QString &token)>;

    explicit TaskQueue(qrres::ComponentLibrary *library, QObject *parent = nullptr);
    ~TaskQueue() override;

    void setSettings(const SendoSettings &settings) { m_settings = settings; }
    const SendoSettings &settings() const { return m_settings; }
    void setTaskFile(const QString &path, const QString &keyFile);
    void setCompletionReporter(CompletionReporter reporter) { m_reporter = std::move(reporter); }
    // Client name and host name of the transfer greeting.
    void setGreeting(const QString &client, const QString &host);

    // Timer 100 (1 s) steps the tasks, timer 101 (20 s) saves them.
    void startTimers();
    void stopTimers();

    // Add a task (the id of the new or existing task in `taskId`).
    int addFileTask(const CourseTaskRecord &course, const QString &localFile, const QString &remotePath,
                    int *taskId = nullptr, QString *error = nullptr);
    int addCoursewareTask(const CourseTaskRecord &course, const QString &entryPage, const QString &folder,
                          const QString &remoteIndexFile, const QString &remoteIndexFolder, int *taskId = nullptr,
                          QString *error = nullptr);

    void step();
    // Writes "tasks.data" and its side file; only the uploader that keeps
    // the file does (see restore()).
    bool save(QString *error = nullptr);
    // Takes "tasks.data" over for this window (one uploader per user keeps
    // it) and puts its unfinished tasks back, paused, after the tasks
    // already listed. Called at start; true once this window keeps the
    // file. While another uploader keeps it, false, and every save tries
    // again (taking over reads the file first, so nothing of the other's
    // is lost).
    bool restore(RestoreReport *report = nullptr);
    bool keepsTaskFile() const { return m_fileLock.locked(); }

    // The author's actions; true when something changed.
    bool pause(int taskId);
    bool start(int taskId);
    void remove(int taskId);
    // The author's delete: removes the task, then asks the transfer server
    // on a worker thread to drop the uploads it left unfinished.
    void discard(int taskId);
    // Stops and releases every running component, then forgets all tasks
    // (last to first); the program is ending.
    void clear();

    const std::vector<std::unique_ptr<TransferTask>> &tasks() const { return m_tasks; }
    TransferTask *task(int taskId) const;
    int indexOf(int taskId) const;
    // Completion reports still under way.
    int reportsInFlight() const { return m_reportsInFlight; }
    // Requests to drop uploads still under way.
    int dropsInFlight() const { return m_dropsInFlight; }

signals:
    void taskAdded(int taskId);
    void taskChanged(int taskId);
    void taskRemoved(int taskId);
    void stepped();
    // restore() took tasks back or found something it could not take.
    void tasksRestored(int restored, int skipped, bool damaged, bool unreadable);
    // An entry's upload starts again from 0, and why (a text for the author).
    void entryRestarted(int taskId, const QString &why);
    // The transfer server was asked to drop a deleted task's uploads:
    // `dropped` of `asked` are gone (the server may not offer it).
    void uploadsDropped(int asked, int dropped);

protected:
    bool event(QEvent *e) override;

private:
    int nextId() { return m_nextId++; }
    int prepareAdd(const CourseTaskRecord &course, const QString &remotePath, const QString &localFile,
                   quint32 *address, int *taskId, QString *error);
    int finishAdd(std::unique_ptr<TransferTask> task, int *taskId);
    void runTask(TransferTask &t);
    bool openSession(TransferTask &t);
    void finishTask(TransferTask &t);
    void release(TransferTask &t);
    void notice(int code, int taskId);
    int activeCount() const;
    // Before opening an entry with an upload of its own: a changed local
    // file starts it anew, else the component is told to ask that upload.
    QString prepareResume(TransferTask &t, FileEntry &e);
    // After opening: takes the upload the component answered.
    QString takeUpload(TransferTask &t, FileEntry &e, const QString &url, const QString &asked);
    void adopt(std::unique_ptr<TransferTask> task);
    // Out of the list, its transfer stopped.
    std::unique_ptr<TransferTask> take(int taskId);

    qrres::ComponentLibrary *m_library;
    std::unique_ptr<qrres::QrResWindowTarget> m_target;
    std::vector<std::unique_ptr<TransferTask>> m_tasks;
    SendoSettings m_settings;
    QString m_taskFile;
    QString m_keyFile;
    QString m_greetClient = QStringLiteral("uploader");
    QString m_greetHost = QStringLiteral("www.morvane.com");
    CompletionReporter m_reporter;
    QTimer m_stepTimer;
    QTimer m_saveTimer;
    int m_nextId = 0;
    int m_reportsInFlight = 0;
    int m_dropsInFlight = 0;
    bool m_stepping = false;
    TaskFileLock m_fileLock;
    bool m_unreadableTold = false;
};

}  // namespace sendo
