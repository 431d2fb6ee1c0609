#include "sendo/core/task_queue.h"

#include "sendo/components/component_loader.h"
#include "sendo/core/course_service.h"
#include "sendo/core/host_lookup.h"
#include "sendo/core/resource_entries.h"
#include "sendo/core/task_file.h"

#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

namespace sendo {
namespace {

std::u16string u16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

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

void removeTemporaryFiles(const TransferTask &t)
{
    for (const FileEntry &e : t.entries)
        if ((e.flags & kEntryTemporary) && e.state != kStateComplete)
            QFile::remove(e.localPath);
}

}  // namespace

TaskQueue::TaskQueue(qrres::ComponentLibrary *library, QObject *parent)
    : QObject(parent), m_library(library), m_target(std::make_unique<qrres::QrResWindowTarget>(this))
{
    m_reporter = [](const QString &host, int nid, const QString &token) {
        return course_service::reportCompletion(host, nid, token).ok;
    };
    connect(&m_stepTimer, &QTimer::timeout, this, &TaskQueue::step);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });
}

TaskQueue::~TaskQueue()
{
    blockSignals(true);
    clear();
    // Completion reports still under way end within their time-out.
    for (QThread *t : findChildren<QThread *>()) {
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
    const int port = course.port == 0 ? TransferTask::kDefaultPort : course.port;
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        TransferTask &t = *m_tasks[i];
        if (!sameKey(t, *address, port, remotePath))
            continue;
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
    auto t = std::make_unique<TransferTask>();
    t->kind = kKindSingleFile;
    t->state = kStateQueued;
    t->takeCourse(course);
    t->serverAddress = address;
    t->remotePath = remotePath;
    t->id = nextId();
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
    auto t = std::make_unique<TransferTask>();
    t->kind = kKindCourseware;
    t->state = kStateQueued;
    t->takeCourse(course);
    t->serverAddress = address;
    t->remotePath = remoteIndexFile;
    t->id = nextId();
    if (!buildCoursewareEntries(*t, folder, entryPage, remoteIndexFile, remoteIndexFolder, [this] { return nextId(); },
                                error)) {
        removeTemporaryFiles(*t);
        return kTaskAddFailed;
    }
    return finishAdd(std::move(t), taskId);
}

int TaskQueue::activeCount() const
{
    // Every task that holds a transfer counts, a paused one too (it keeps
    // its connection and can be resumed at any moment).
    int n = 0;
    for (const auto &t : m_tasks)
        if (t->session && t->state != kStateComplete)
            ++n;
    return n;
}

void TaskQueue::step()
{
    if (m_stepping)
        return;
    m_stepping = true;
    // Tasks may be added or removed while a step runs (a notice, a
    // look-up's event loop), so walk by id.
    std::vector<int> ids;
    for (const auto &t : m_tasks)
        ids.push_back(t->id);
    for (int id : ids) {
        TransferTask *t = task(id);
        if (!t || t->reportInFlight)
            continue;
        const int state = t->state;
        if (state == kStateUploading || state == kStatePaused || state == kStateComplete)
            continue;
        if (state == kStateGlobalFailure) {
            // Stopped by the component's failure notice: released, and
            // waiting for the author's start.
            release(*t);
            continue;
        }
        if (isErrorState(state) && t->retries >= kMaxRetries) {
            release(*t);
            continue;
        }
        // A slot is needed to (re)connect; tasks keeping their component
        // and tasks with nothing left to send go on.
        bool entriesLeft = false;
        for (size_t i = size_t(qMax(0, t->currentEntry)); i < t->entries.size(); ++i)
            entriesLeft = entriesLeft || t->entries[i].state != kStateComplete;
        if (!t->session && entriesLeft && activeCount() >= m_settings.maxTask)
            continue;
        runTask(*t);
    }
    m_stepping = false;
    emit stepped();
}

bool TaskQueue::openSession(TransferTask &t)
{
    auto s = std::make_unique<TransferSession>();
    const bool created = m_library && m_library->isLoaded()
                         && qrres::succeeded(m_library->create(qrres::kTransferComponentKey, qrres::IID_IQrTransfer, s->transfer))
                         && qrres::succeeded(s->transfer.queryInterface(qrres::IID_IQrTransferServer, s->server));
    sockaddr_in local {};
    local.sin_family = AF_INET;
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(t.serverAddress);
    server.sin_port = htons(quint16(t.serverPort));
    bool connected = created;
    if (connected) {
        s->server->SetServer(u"https", u16(t.serverText).c_str(), u16(t.basePath).c_str());
        s->server->SetRetryTime(quint32(m_settings.retryTime));
        s->server->SetRequestTime(quint32(m_settings.requestTime));
        connected = qrres::succeeded(s->transfer->Notify(m_target.get(), kTransferMessage))
                    && qrres::succeeded(s->transfer->Prepare(AF_INET, &local, 0))
                    && qrres::succeeded(s->transfer->Connect(&server, 2000));
    }
    if (!connected) {
        ++t.retries;
        t.state = kStateConnectFailed;
        return false;
    }
    char16_t answer[qrres::kGreetAnswerUnits] = {};
    if (qrres::failed(s->transfer->Greet(u16(m_greetClient).c_str(), u16(m_greetHost).c_str(), answer))) {
        ++t.retries;
        t.state = kStateGreetRefused;
        return false;  // the component is stopped and released with `s`
    }
    t.session = std::move(s);
    return true;
}

void TaskQueue::runTask(TransferTask &t)
{
    for (;;) {
        while (t.current() && t.current()->state == kStateComplete)
            ++t.currentEntry;
        FileEntry *e = t.current();
        if (!e) {
            finishTask(t);
            return;
        }
        if (!t.session && !openSession(t)) {
            emit taskChanged(t.id);
            return;
        }
        char16_t url[260] = {};
        char16_t offset[64] = {};
        const auto hr = t.session->transfer->OpenEntry(u16(e->remotePath).c_str(), u16(e->localPath).c_str(), 8,
                                                       quint32(e->flags & ~kEntryTemporary), t.id, url, 260, offset, 64);
        if (qrres::failed(hr)) {
            e->state = kStateOpenFailed;
            t.state = kStateOpenFailed;
            ++t.retries;
            emit taskChanged(t.id);
            return;
        }
        if (e->flags & kEntryFolder) {
            e->state = kStateComplete;
            ++t.currentEntry;
            continue;
        }
        if (e->transferred > 0)
            t.session->transfer->StartOffset(e->transferred, e->transferred);
        // The limit holds from the first byte on.
        t.session->transfer->SpeedLimit(m_settings.speedLimitBits());
        if (qrres::failed(t.session->transfer->Start())) {
            e->state = kStateStartFailed;
            t.state = kStateStartFailed;
            ++t.retries;
            emit taskChanged(t.id);
            return;
        }
        t.session->transfer->SpeedLimit(m_settings.speedLimitBits());
        t.retries = 0;
        t.state = kStateUploading;
        e->state = kStateUploading;
        emit taskChanged(t.id);
        return;
    }
}

void TaskQueue::release(TransferTask &t)
{
    t.session.reset();  // stops the component first
}

void TaskQueue::finishTask(TransferTask &t)
{
    release(t);
    if (t.reportInFlight)
        return;
    // Complete only once the service has taken the report.
    t.reportInFlight = true;
    ++m_reportsInFlight;
    const int id = t.id;
    auto accepted = std::make_shared<bool>(false);
    QThread *worker = QThread::create([reporter = m_reporter, host = t.serviceHost, nid = t.nid, token = t.token, accepted] {
        *accepted = reporter(host, nid, token);
    });
    worker->setParent(this);
    connect(worker, &QThread::finished, this, [this, worker, id, accepted] {
        worker->deleteLater();
        --m_reportsInFlight;
        TransferTask *done = task(id);
        if (!done)
            return;
        done->reportInFlight = false;
        if (*accepted) {
            done->state = kStateComplete;
        } else {
            done->state = kStateCompletionUnreported;
            ++done->retries;
        }
        emit taskChanged(id);
        save();
    });
    worker->start();
    emit taskChanged(id);
}

bool TaskQueue::event(QEvent *e)
{
    if (e->type() == QEvent::Type(kTransferMessage)) {
        const auto *m = static_cast<qrres::QrResMessageEvent *>(e);
        notice(int(m->code()), m->taskId());
        return true;
    }
    return QObject::event(e);
}

void TaskQueue::notice(int code, int taskId)
{
    if (code == qrres::kNoticeFailure) {
        for (const auto &t : m_tasks) {
            if (!t->session)
                continue;
            release(*t);
            if (t->state == kStateComplete)
                continue;
            t->state = kStateGlobalFailure;
            ++t->retries;  // counts towards the retry limit
            if (FileEntry *cur = t->current())
                cur->state = kStateGlobalFailure;
            emit taskChanged(t->id);
        }
        return;
    }
    TransferTask *t = task(taskId);
    if (!t || !t->session)
        return;
    std::int64_t bytes = 0;
    if (qrres::failed(t->session->transfer->BytesTransferred(&bytes)))
        return;
    FileEntry *e = t->current();
    if (!e)
        return;
    switch (code) {
    case qrres::kNoticeRestart:
        e->transferred = 0;
        break;
    case qrres::kNoticeProgress:
        e->transferred = bytes;
        if (e->state != kStatePaused && t->state != kStatePaused) {
            e->state = kStateUploading;
            t->state = kStateUploading;
        }
        break;
    case qrres::kNoticePaused:
        e->state = kStatePaused;
        t->state = kStatePaused;
        break;
    case qrres::kNoticeEntryComplete:
        e->transferred = e->size;
        e->state = kStateComplete;
        break;
    default:
        return;
    }
    t->recomputeProgress();
    emit taskChanged(t->id);
    if (code != qrres::kNoticeEntryComplete)
        return;
    t->session->transfer->CloseEntry();
    if (e->flags & kEntryTemporary)
        QFile::remove(e->localPath);
    ++t->currentEntry;
    bool more = false;
    for (size_t i = size_t(t->currentEntry); i < t->entries.size(); ++i)
        more = more || t->entries[i].state != kStateComplete;
    if (more) {
        t->state = kStateQueued;
        runTask(*t);
    } else {
        finishTask(*t);
    }
    save();
}

bool TaskQueue::pause(int taskId)
{
    TransferTask *t = task(taskId);
    if (!t || t->state != kStateUploading || !t->session)
        return false;
    if (qrres::failed(t->session->transfer->Pause()))
        return false;
    t->state = kStatePaused;
    if (FileEntry *e = t->current())
        e->state = kStatePaused;
    emit taskChanged(taskId);
    return true;
}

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
    if (isErrorState(t->state) && !t->reportInFlight) {
        // Queued again with a fresh count; a component kept from the
        // failure is let go so the task starts cleanly.
        release(*t);
        t->retries = 0;
        t->state = kStateQueued;
        if (FileEntry *e = t->current(); e && isErrorState(e->state))
            e->state = kStateQueued;
        emit taskChanged(taskId);
        return true;
    }
    return false;
}

void TaskQueue::remove(int taskId)
{
    const int i = indexOf(taskId);
    if (i < 0)
        return;
    std::unique_ptr<TransferTask> t = std::move(m_tasks[size_t(i)]);
    m_tasks.erase(m_tasks.begin() + i);
    release(*t);
    removeTemporaryFiles(*t);
    emit taskRemoved(taskId);
}

void TaskQueue::clear()
{
    while (!m_tasks.empty())
        remove(m_tasks.back()->id);
}

bool TaskQueue::save(QString *error)
{
    if (m_taskFile.isEmpty())
        return false;
    return saveTaskFile(m_tasks, m_taskFile, m_keyFile, error);
}

}  // namespace sendo
