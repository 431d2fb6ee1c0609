// The sending stage of the transfer component: the worker thread that sends
// an open entry with PATCH requests, resumes breaks from the server's offset
// and posts the notices.
#include "sendo/components/transfer_component.h"

namespace qrres {

namespace {

using Clock = std::chrono::steady_clock;

// Answers after which trying again cannot help.
bool isFinal(long status)
{
    // 409 is absent because work answers it with a fresh HEAD. Other statuses, such as 500, are
    // retried until onBreak gives up.
    switch (status) {
    case 400:
    case 403:
    case 404:
    case 410:
    case 412:
    case 413:
    case 415:
        return true;
    default:
        return false;
    }
}


}  // namespace

// Once m_stop is set notices are dropped, so a stop in progress is not followed by a late failure
// or completion.
void TransferComponent::post(std::uint32_t code)
{
    if (m_window && !m_stop)
        m_window->PostMessage(m_message, code, std::intptr_t(m_taskId));
}

// Posts nothing when the window already has this value. With m_reported at 4096, an offset of 4096
// is silent, 1024 posts progress and 0 posts a restart.
void TransferComponent::reportOffset(std::int64_t serverOffset)
{
    m_bytes = serverOffset;
    if (serverOffset == m_reported)
        return;
    const std::uint32_t code = serverOffset == 0 ? kNoticeRestart : kNoticeProgress;
    m_reported = serverOffset;
    m_lastProgressPost = Clock::now();
    post(code);
}

// The exchange lets one pause post one notice. It is posted before the mutex is taken, so the
// window is not called with the lock held.
bool TransferComponent::waitWhilePaused()
{
    if (!m_pausedNotified.exchange(true))
        post(kNoticePaused);
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_pause || m_stop; });
    m_pausedNotified = false;
    return !m_stop;
}

bool TransferComponent::sleepInterruptible(std::chrono::milliseconds ms)
{
    std::unique_lock lock(m_mutex);
    // wait_for returns the predicate's value, so the negation is true when the time ran out with
    // neither flag set.
    return !m_cv.wait_for(lock, ms, [this] { return m_pause || m_stop; });
}

void TransferComponent::stopWorker()
{
    {
        // Without the lock the flag could change between the worker's test of it and its sleep,
        // and the wake-up would be lost.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    // The flags are reset after the join; earlier, the worker could miss the stop and carry on.
    // The worker must not call this itself, as a thread cannot join itself.
    if (m_worker.joinable())
        m_worker.join();
    m_workerRunning = false;
    m_pause = false;
    m_stop = false;
}

// The PATCH body is read through this descriptor, so the worker must be joined before it is
// closed. The -1 makes a second call do nothing.
void TransferComponent::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TransferComponent::run()
{
    work();
    m_workerRunning = false;
}

TransferComponent::Outcome TransferComponent::work()
{
    // A folder has no bytes to send and completes without any request.
    if (m_folder) {
        post(kNoticeEntryComplete);
        return Outcome::Complete;
    }
    std::int64_t offset = m_serverOffset;
    // A later start of the same entry (after a Stop) asks the server first.
    bool needHead = m_offsetAnnounced;
    if (!m_offsetAnnounced) {
        m_offsetAnnounced = true;
        // The server's offset wins over the caller's stored one.
        m_reported = m_callerOffset;
        reportOffset(offset);
    }

    // Since when the transfer has been broken without progress.
    bool broken = false;
    Clock::time_point breakSince{};
    std::int64_t offsetAtBreak = 0;
    int conflicts = 0;
    const auto retryLimit = std::chrono::seconds(m_retrySeconds);
    // True: try again (after a pause of a second); false: give up.
    auto onBreak = [&]() {
        const auto now = Clock::now();
        // The first break starts the clock and later ones leave it running, so the limit covers
        // the whole stretch without progress.
        if (!broken) {
            broken = true;
            breakSince = now;
            offsetAtBreak = offset;
        }
        // With a limit of 20 seconds, the first break reported 20 seconds or more after the clock
        // started gives up. A limit of 0 gives up at the first break.
        if (now - breakSince >= retryLimit)
            return false;
        // The result can be ignored: the loop tests both flags again before the next request.
        sleepInterruptible(std::chrono::seconds(1));
        needHead = true;
        return true;
    };
    auto fail = [&]() {
        post(kNoticeFailure);
        return Outcome::Failed;
    };

    for (;;) {
        if (m_stop)
            return Outcome::Stopped;
        if (m_pause) {
            if (!waitWhilePaused())
                return Outcome::Stopped;
            // The pause may have cut a PATCH, and how much of it the server stored is unknown.
            needHead = true;
            continue;
        }
        if (needHead) {
            const tus::Reply r = m_http.head(m_uploadUrl);
            if (m_stop)
                return Outcome::Stopped;
            if (m_pause)
                continue;
            const auto serverOffset = r.number("upload-offset");
            if (!r.transportFailed() && (r.status == 200 || r.status == 204) && serverOffset && *serverOffset <= m_size) {
                offset = *serverOffset;
                m_serverOffset = offset;
                reportOffset(offset);
                needHead = false;
                // An answered HEAD alone does not end the break, or a server that fails each PATCH
                // would be retried without end. After a break at 1000, an answer of 1000 keeps the
                // clock running and 1500 clears it.
                if (broken && offset > offsetAtBreak)
                    broken = false;
            } else if (!r.transportFailed() && (isFinal(r.status) || ((r.status == 200 || r.status == 204) && serverOffset))) {
                return fail();  // gone, or holding more than the file has
            } else if (!onBreak()) {
                return fail();
            } else {
                continue;
            }
        }
        // Also covers an empty file: 0 >= 0 completes it without a PATCH.
        if (offset >= m_size) {
            m_bytes = m_size;
            post(kNoticeEntryComplete);
            return Outcome::Complete;
        }

        tus::PatchBody body;
        body.fd = m_fd;
        body.offset = offset;
        // One PATCH carries all that is left; pausing or stopping works by aborting it through
        // cut.
        body.length = m_size - offset;
        const auto cut = [this] { return m_stop.load() || m_pause.load(); };
        body.shouldAbort = cut;
        body.allowance = [this, cut](std::size_t want) { return m_limiter.acquire(want, cut); };
        // sent counts from the start of this request, so the starting offset is captured by value:
        // start 1000 and sent 500 give 1500.
        body.progress = [this, start = offset](std::int64_t sent) {
            const std::int64_t bytes = start + sent;
            m_bytes = bytes;
            const auto now = Clock::now();
            if (bytes != m_reported && now - m_lastProgressPost >= std::chrono::milliseconds(100)) {
                m_lastProgressPost = now;
                m_reported = bytes;
                post(kNoticeProgress);
            }
        };
        const tus::Reply r = m_http.patch(m_uploadUrl, body);
        if (m_stop)
            return Outcome::Stopped;
        // Even a finished answer is put aside here; the HEAD after the pause recovers its offset.
        if (m_pause) {
            needHead = true;
            continue;
        }
        // Tested before the transport result, because a short read aborts the request and would
        // otherwise be retried as a break.
        if (body.shortRead)
            return fail();  // the file shrank under us: its upload cannot be finished
        if (!r.transportFailed() && r.status == 204) {
            const auto serverOffset = r.number("upload-offset");
            if (serverOffset && *serverOffset >= offset && *serverOffset <= m_size) {
                offset = *serverOffset;
                m_serverOffset = offset;
                conflicts = 0;
                broken = false;
                m_bytes = offset;
                if (offset != m_reported) {
                    m_reported = offset;
                    m_lastProgressPost = Clock::now();
                    post(kNoticeProgress);
                }
                continue;
            }
            needHead = true;
            if (!onBreak())
                return fail();
            continue;
        }
        if (!r.transportFailed() && r.status == 409) {
            // Our offset is not the server's: ask again at once.
            needHead = true;
            // Up to three conflicts since the last good PATCH lead straight to a HEAD. From the
            // fourth on, onBreak adds its wait and its time limit.
            if (++conflicts > 3 && !onBreak())
                return fail();
            continue;
        }
        if (!r.transportFailed() && isFinal(r.status))
            return fail();
        if (!onBreak())
            return fail();
    }
}

}  // namespace qrres
