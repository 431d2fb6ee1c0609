// The tasks beyond this run: "tasks.data" and its side file written and
// read back, and uploads dropped on the server when the author deletes a
// task.
#include "sendo/core/task_queue.h"

#include "sendo/components/component_loader.h"
#include "sendo/core/task_file.h"
#include "sendo/core/task_restore.h"
#include "sendo/core/transfer_session.h"
#include "sendo/core/upload_notes.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <utility>

namespace sendo {
namespace {

constexpr qint64 kMaxTaskFileBytes = qint64(1) << 30;

QString lockPath(const QString &taskFile)
{
    return QFileInfo(taskFile).absolutePath() + QStringLiteral("/tasks.lock");
}

// Tasks of one server, port and remote path (in any case) are one task.
QString taskKey(const TransferTask &t)
{
    return QStringLiteral("%1:%2:").arg(t.serverAddress).arg(t.serverPort) + t.remotePath.toCaseFolded();
}

// What a deleted task leaves on its server.
struct DropRequest
{
    SessionServer server;
    QStringList urls;
};

// Connects a transfer component of its own (on the calling thread, which
// is a worker's) and asks the server to drop each upload; how many went.
int dropUploads(qrres::ComponentLibrary *library, const DropRequest &r, const SendoSettings &settings,
                const SessionGreeting &greeting)
{
    std::unique_ptr<TransferSession> session;
    if (openTransferSession(library, r.server, settings, greeting, nullptr, 0, &session) != SessionOpened::Opened
        || !session->uploads)
        return 0;
    int dropped = 0;
    for (const QString &url : r.urls)
        dropped += session->uploads->TerminateUpload(u16(url).c_str()) == qrres::S_OK ? 1 : 0;
    return dropped;
}

}  // namespace

bool TaskQueue::save(QString *error)
{
    if (m_taskFile.isEmpty())
        return false;
    // Never over a file that was not read first, nor over another
    // uploader's.
    if (!m_fileLock.locked() && !restore()) {
        if (error)
            *error = QStringLiteral("another uploader keeps the task file, or it cannot be read");
        return false;
    }
    if (!saveTaskFile(m_tasks, m_taskFile, m_keyFile, error))
        return false;
    return writeOwnFile(uploadNotesPath(m_taskFile), uploadNotesBytes(m_tasks), error);
}

bool TaskQueue::restore(RestoreReport *report)
{
    RestoreReport r;
    if (report)
        *report = r;
    if (m_fileLock.locked())
        return true;  // read once, when this window took the file over
    QString why;
    if (m_taskFile.isEmpty() || !m_fileLock.tryLock(lockPath(m_taskFile), &why))
        return false;
    QByteArray bytes;
    switch (readOwnFile(m_taskFile, kMaxTaskFileBytes, &bytes, &why)) {
    case OwnFileRead::Missing:
        return true;
    case OwnFileRead::Refused:
        // Left as it is: neither read nor replaced.
        m_fileLock.unlock();
        qWarning("sendo: %s", qUtf8Printable(why));
        r.unreadable = true;
        if (report)
            *report = r;
        if (!std::exchange(m_unreadableTold, true))
            emit tasksRestored(0, 0, false, true);
        return false;
    case OwnFileRead::Read:
        break;
    }
    QByteArray notes;
    readOwnFile(uploadNotesPath(m_taskFile), kMaxTaskFileBytes, &notes);
    RestoredTasks got = restoreTasks(bytes, m_keyFile, parseUploadNotes(notes));
    r.skipped = got.skipped;
    r.damaged = got.damaged;
    QSet<QString> listed;
    for (const auto &t : m_tasks)
        listed.insert(taskKey(*t));
    for (auto &t : got.tasks) {
        const QString key = taskKey(*t);
        if (listed.contains(key)) {
            ++r.skipped;  // this window uploads that remote path already
            continue;
        }
        listed.insert(key);
        adopt(std::move(t));
        ++r.restored;
    }
    if (r.skipped || r.damaged) {
        // What could not be taken back stays readable beside the new file.
        QString copyError;
        if (!writeOwnFile(m_taskFile + QStringLiteral(".bad"), bytes, &copyError))
            qWarning("sendo: the unreadable task file could not be kept: %s", qUtf8Printable(copyError));
    }
    if (report)
        *report = r;
    if (r.restored || r.skipped || r.damaged)
        emit tasksRestored(r.restored, r.skipped, r.damaged, false);
    return true;
}

void TaskQueue::adopt(std::unique_ptr<TransferTask> task)
{
    task->id = nextId();
    for (FileEntry &e : task->entries)
        e.id = nextId();
    const int id = task->id;
    m_tasks.push_back(std::move(task));
    emit taskAdded(id);
}

void TaskQueue::discard(int taskId)
{
    std::unique_ptr<TransferTask> t = take(taskId);
    if (!t)
        return;
    DropRequest request{{t->serverText, t->basePath, t->serverAddress, t->serverPort}, {}};
    for (const FileEntry &e : t->entries)
        if (!e.uploadUrl.isEmpty() && e.state != kStateComplete)
            request.urls << e.uploadUrl;
    removeTemporaryFiles(*t);
    if (request.urls.isEmpty())
        return;
    // The requests may take the request time: not on the window's thread.
    ++m_dropsInFlight;
    auto dropped = std::make_shared<int>(0);
    QThread *worker = QThread::create([library = m_library, request, settings = m_settings,
                                       greeting = SessionGreeting{m_greetClient, m_greetHost}, dropped] {
        *dropped = dropUploads(library, request, settings, greeting);
    });
    worker->setParent(this);
    connect(worker, &QThread::finished, this, [this, worker, asked = int(request.urls.size()), dropped] {
        worker->deleteLater();
        --m_dropsInFlight;
        if (*dropped < asked)
            qWarning("sendo: the transfer server kept %d of %d uploads of a deleted task", asked - *dropped, asked);
        emit uploadsDropped(asked, *dropped);
    });
    worker->start();
}

}  // namespace sendo
