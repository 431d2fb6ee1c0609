/*
 * Keeps the task list: adds tasks, finds them by id, pauses, restarts and removes them. Both add
 * methods run prepareAdd(), build a queued task with its entries and hand it to finishAdd(), which
 * lists, announces and saves it; a failure before that drops the new task unlisted. Adding opens
 * no transfer: the task waits as queued, and step() runs from a timer. Removal goes through
 * take(), which gives the task to its caller, who decides about the temporary files.
 */
#include "sendo/core/task_queue.h"

#include "sendo/components/component_loader.h"
#include "sendo/core/course_service.h"
#include "sendo/core/host_lookup.h"
#include "sendo/core/resource_entries.h"

#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

namespace sendo {
namespace {

// The remote path is compared without regard to case, so "a/X.mp4" and "A/x.mp4" on one server and
// port are the same target.
bool sameKey(const TransferTask &t, quint32 address, int port, const QString &remotePath)
{
    return t.serverAddress == address && t.serverPort == port
           && t.remotePath.compare(remotePath, Qt::CaseInsensitive) == 0;
}

// A picked file must be readable; it is only opened and closed again.
bool fileOpensForReading(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A queued task of `kind` for the course, uploading to `remotePath` on the
// server at `address`.
std::unique_ptr<TransferTask> queuedTask(int kind, const CourseTaskRecord &course, quint32 address,
                                         const QString &remotePath, int id)
{
    auto t = std::make_unique<TransferTask>();
    t->kind = kind;
    t->state = kStateQueued;
    t->takeCourse(course);
    t->serverAddress = address;
    t->remotePath = remotePath;
    t->id = id;
    return t;
}

}  // namespace

TaskQueue::TaskQueue(qrres::ComponentLibrary *library, QObject *parent)
    : QObject(parent), m_library(library), m_target(std::make_unique<qrres::QrResWindowTarget>(this))
{
    // The default reporter captures nothing of the queue, because it runs on a worker thread.
    m_reporter = [](const QString &host, int nid, const QString &token) {
        return course_service::reportCompletion(host, nid, token).ok;
    };
    connect(&m_stepTimer, &QTimer::timeout, this, &TaskQueue::step);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });
}

TaskQueue::~TaskQueue()
{
    // Signals are blocked so that the removals made by clear() reach no receiver while the queue
    // is being destroyed.
    blockSignals(true);
    clear();
    // Completion reports still under way end within their time-out.
    for (QThread *t : findChildren<QThread *>()) {
        // The finished handlers use members of this queue, so they are cut off first. The wait is
        // needed because destroying a running QThread aborts the program; the workers of discard()
        // are children too and are waited for here.
        t->disconnect(this);
        t->wait();
    }
}

void TaskQueue::setTaskFile(const QString &path, const QString &keyFile)
{
    m_taskFile = path;
    m_keyFile = keyFile;
}

void TaskQueue::setGreeting(const QString &client, const QString &host)
{
    m_greetClient = client;
    m_greetHost = host;
}

void TaskQueue::startTimers()
{
    m_stepTimer.start(1000);
    m_saveTimer.start(20000);
}

void TaskQueue::stopTimers()
{
    m_saveTimer.stop();
    m_stepTimer.stop();
}

// The list holds its tasks by unique_ptr, so the pointer survives a growing list, but not the
// removal of the task.
TransferTask *TaskQueue::task(int taskId) const
{
    const int i = indexOf(taskId);
    return i < 0 ? nullptr : m_tasks[size_t(i)].get();
}

int TaskQueue::indexOf(int taskId) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i)
        if (m_tasks[i]->id == taskId)
            return int(i);
    return -1;
}

// Checks a new task before it is built: the texts fit, the server has an address, and no
// unfinished task has the same target. On kTaskAdded only `address` is set; the id comes from
// finishAdd().
int TaskQueue::prepareAdd(const CourseTaskRecord &course, const QString &remotePath, const QString &localFile,
                          quint32 *address, int *taskId, QString *error)
{
    if (!fitsField(course.courseName, TransferTask::kCourseNameUnits)
        || !fitsField(remotePath, TransferTask::kRemotePathUnits) || !fitsField(course.server, TransferTask::kServerTextUnits)) {
        if (error)
            *error = QStringLiteral("a text does not fit the task record");
        return kTaskAddFailed;
    }
    const std::optional<quint32> resolved = resolveIPv4(course.server);
    if (!resolved) {
        if (error)
            *error = QStringLiteral("the transfer server has no address: %1").arg(course.server);
        return kTaskAddFailed;
    }
    *address = *resolved;
    // Port 0 means the default port and is replaced before the comparison, or the same target
    // would not be recognised.
    const int port = course.port == 0 ? TransferTask::kDefaultPort : course.port;
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        TransferTask &t = *m_tasks[i];
        if (!sameKey(t, *address, port, remotePath))
            continue;
        // remove() destroys the task `t` refers to and shifts the list, so the loop must end right
        // after it.
        if (t.state == kStateComplete) {
            remove(t.id);  // replaced by the new one
            break;
        }
        if (taskId)
            *taskId = t.id;
        // The same resource again is only reported again; another file for
        // a remote path still being uploaded would be reported while the
        // old one keeps arriving there.
        const FileEntry *first = t.entries.empty() ? nullptr : &t.entries.front();
        if (first && first->localPath == localFile)
            return kTaskExists;
        if (error)
            *error = QStringLiteral("another file is being uploaded to %1").arg(remotePath);
        return kTaskPathBusy;
    }
    return kTaskAdded;
}

// The id is read before the move empties `task`. A failed save does not fail the add: the task
// stays listed, and the save timer tries again while it runs.
int TaskQueue::finishAdd(std::unique_ptr<TransferTask> task, int *taskId)
{
    const int id = task->id;
    m_tasks.push_back(std::move(task));
    if (taskId)
        *taskId = id;
    emit taskAdded(id);
    save();
    return kTaskAdded;
}

int TaskQueue::addFileTask(const CourseTaskRecord &course, const QString &localFile, const QString &remotePath,
                           int *taskId, QString *error)
{
    quint32 address = 0;
    const int found = prepareAdd(course, remotePath, localFile, &address, taskId, error);
    if (found != kTaskAdded)
        return found;
    auto t = queuedTask(kKindSingleFile, course, address, remotePath, nextId());
    if (!fileOpensForReading(localFile)) {
        if (error)
            *error = QStringLiteral("the file cannot be read: %1").arg(localFile);
        return kTaskAddFailed;
    }
    if (!addEntry(*t, localFile, remotePath, QString(), kFlagsSingleFile, [this] { return nextId(); })) {
        if (error)
            *error = QStringLiteral("a path is too long");
        return kTaskAddFailed;
    }
    return finishAdd(std::move(t), taskId);
}

int TaskQueue::addCoursewareTask(const CourseTaskRecord &course, const QString &entryPage, const QString &folder,
                                 const QString &remoteIndexFile, const QString &remoteIndexFolder, int *taskId,
                                 QString *error)
{
    quint32 address = 0;
    const int found = prepareAdd(course, remoteIndexFile, folder, &address, taskId, error);
    if (found != kTaskAdded)
        return found;
    auto t = queuedTask(kKindCourseware, course, address, remoteIndexFile, nextId());
    t->entryPage = entryPage;
    t->indexFolder = remoteIndexFolder;
    if (!buildCoursewareEntries(*t, folder, entryPage, remoteIndexFile, remoteIndexFolder, [this] { return nextId(); },
                                error)) {
        // The task never reached the list, so no later removal would delete the temporary files
        // made for it so far.
        removeTemporaryFiles(*t);
        return kTaskAddFailed;
    }
    return finishAdd(std::move(t), taskId);
}

bool TaskQueue::pause(int taskId)
{
    TransferTask *t = task(taskId);
    if (!t || t->state != kStateUploading || !t->session)
        return false;
    // The component is asked first: if it refuses, task and entry keep their states.
    if (qrres::failed(t->session->transfer->Pause()))
        return false;
    t->state = kStatePaused;
    if (FileEntry *e = t->current())
        e->state = kStatePaused;
    emit taskChanged(taskId);
    return true;
}

// Three cases can start: a paused task with a session resumes at once, a paused one without is
// queued, and a failed one is queued afresh unless its completion report is still under way.
// Anything else returns false.
bool TaskQueue::start(int taskId)
{
    TransferTask *t = task(taskId);
    if (!t)
        return false;
    if (t->state == kStatePaused && t->session) {
        if (qrres::failed(t->session->transfer->Start()))
            return false;
        t->session->transfer->SpeedLimit(m_settings.speedLimitBits());  // the options may have changed
        t->state = kStateUploading;
        if (FileEntry *e = t->current())
            e->state = kStateUploading;
        emit taskChanged(taskId);
        return true;
    }
    if (t->state == kStatePaused && !t->session) {
        // Paused without a transfer (taken back from "tasks.data"): queued,
        // and the next step asks the server where its upload stands.
        t->state = kStateQueued;
        if (FileEntry *e = t->current(); e && e->state == kStatePaused)
            e->state = kStateQueued;
        emit taskChanged(taskId);
        return true;
    }
    if (isErrorState(t->state) && !t->reportInFlight) {
        // Queued again with a fresh count; a component kept from the
        // failure is let go so the task starts cleanly.
        release(*t);
        t->retries = 0;
        t->state = kStateQueued;
        // Only a failed current entry is queued again; the other entries keep their states.
        if (FileEntry *e = t->current(); e && isErrorState(e->state))
            e->state = kStateQueued;
        emit taskChanged(taskId);
        return true;
    }
    return false;
}

// The task leaves the list before its transfer is released and taskRemoved goes out, so a slot
// that looks up the id by then finds nothing.
std::unique_ptr<TransferTask> TaskQueue::take(int taskId)
{
    const int i = indexOf(taskId);
    if (i < 0)
        return nullptr;
    std::unique_ptr<TransferTask> t = std::move(m_tasks[size_t(i)]);
    m_tasks.erase(m_tasks.begin() + i);
    release(*t);
    emit taskRemoved(taskId);
    return t;
}

// Unlike discard(), sends the server no request to drop unfinished uploads.
void TaskQueue::remove(int taskId)
{
    if (std::unique_ptr<TransferTask> t = take(taskId))
        removeTemporaryFiles(*t);
}

// Saves nothing itself, and a save() afterwards would write a list without these tasks, so stop
// the timers and save before calling it.
void TaskQueue::clear()
{
    // The program ends: the temporary index files of unfinished tasks stay
    // for the next run, which takes the tasks back.
    while (!m_tasks.empty())
        take(m_tasks.back()->id);
}

}  // namespace sendo
