// Moving the tasks along: the one-second stepping that connects, opens and
// starts the entries, and the transfer component's notices.
#include "sendo/core/task_queue.h"

#include "sendo/components/component_loader.h"
#include "sendo/core/course_service.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/core/transfer_session.h"
#include "sendo/core/upload_notes.h"

#include <QFile>
#include <QThread>

namespace sendo {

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
    const SessionServer server{t.serverText, t.basePath, t.serverAddress, t.serverPort};
    switch (openTransferSession(m_library, server, m_settings, {m_greetClient, m_greetHost}, m_target.get(),
                                kTransferMessage, &t.session)) {
    case SessionOpened::Opened:
        return true;
    case SessionOpened::NotConnected:
        t.state = kStateConnectFailed;
        break;
    case SessionOpened::GreetRefused:
        t.state = kStateGreetRefused;
        break;
    }
    ++t.retries;
    return false;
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
        const QString hint = (e->flags & kEntryFolder) ? QString() : e->uploadUrl;
        QString why = hint.isEmpty() ? QString() : prepareResume(t, *e);
        const QString asked = hint.isEmpty() ? QString() : e->uploadUrl;
        char16_t url[kUploadUrlUnits] = {};
        char16_t offset[64] = {};
        const auto hr = t.session->transfer->OpenEntry(u16(e->remotePath).c_str(), u16(e->localPath).c_str(), 8,
                                                       quint32(e->flags & ~kEntryTemporary), t.id, url,
                                                       kUploadUrlUnits, offset, 64);
        if (!why.isEmpty())
            emit entryRestarted(t.id, why);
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
        why = takeUpload(t, *e, QString::fromUtf16(url), asked);
        if (!why.isEmpty())
            emit entryRestarted(t.id, why);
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

QString TaskQueue::prepareResume(TransferTask &t, FileEntry &e)
{
    qint64 length = 0, modified = 0;
    const bool readable = fileStamp(e.localPath, &length, &modified);
    const bool changed = readable && e.fileLength >= 0
                         && (length != e.fileLength || modified != e.fileModifiedNs);
    if (!changed) {
        // The server's offset of that upload decides where sending goes on.
        if (t.session->uploads)
            t.session->uploads->ResumeUpload(u16(e.uploadUrl).c_str());
        return {};
    }
    // What the server holds is of the old content: dropped, and the entry
    // starts from 0 with the file as it is now.
    if (t.session->uploads)
        t.session->uploads->TerminateUpload(u16(e.uploadUrl).c_str());
    e.uploadUrl.clear();
    e.fileLength = e.fileModifiedNs = -1;
    e.transferred = 0;
    const qint64 size = length & 0xFFFFFFFFLL;  // the low 32 bits, as at the start
    t.totalSize += size - e.size;
    e.size = size;
    t.recomputeProgress();
    return texts::kRestartFileChanged.arg(e.localPath);
}

QString TaskQueue::takeUpload(TransferTask &t, FileEntry &e, const QString &url, const QString &asked)
{
    if (url == e.uploadUrl || (e.flags & kEntryFolder))
        return {};
    // A new upload: the one asked for is gone from the server (or there was
    // none yet). Its length and time are what a later run compares.
    QString why;
    if (!asked.isEmpty())
        why = texts::kRestartServerLost.arg(e.localPath);
    e.transferred = 0;
    t.recomputeProgress();
    // An address cut by the answer buffer cannot be asked again.
    e.uploadUrl = url.size() < kUploadUrlUnits - 1 ? url : QString();
    if (!fileStamp(e.localPath, &e.fileLength, &e.fileModifiedNs))
        e.fileLength = e.fileModifiedNs = -1;
    save();  // a crash from now on resumes this upload
    return why;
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

}  // namespace sendo
