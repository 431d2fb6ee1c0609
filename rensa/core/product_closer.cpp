#include "rensa/core/product_closer.h"

#include "platform/process_list.h"
#include "platform/window_closer.h"

#include <QStringList>

#include <chrono>
#include <future>
#include <thread>

namespace rensa {

namespace {

// How long one instance may take to answer on its channel; it ends later,
// within the caller's wait.
constexpr int kChannelAnswerMs = 5000;

bool waylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

QString pidList(const QList<qint64> &pids)
{
    QStringList text;
    for (qint64 pid : pids)
        text << QString::number(pid);
    return text.join(QLatin1Char(' '));
}

}  // namespace

ProductCloser::ProductCloser(QString productId, QString windowTitle, std::function<void()> whileWaiting)
    : m_productId(std::move(productId)), m_windowTitle(std::move(windowTitle)), m_whileWaiting(std::move(whileWaiting))
{
}

// Runs `work` on a thread of its own while the caller's window keeps
// answering; its result.
template <typename F>
auto ProductCloser::whilePumping(F work)
{
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (m_whileWaiting)
            m_whileWaiting();
    return result.get();
}

bool ProductCloser::findRunning()
{
    const QString product = m_productId;
    m_channels = whilePumping([product] { return platform::findProductChannels(product); });
    // The look-up never finds the updater's own windows.
    m_windowFound = platform::topLevelWindowTitles().contains(m_windowTitle);
    if (m_channels.isEmpty() && waylandSession())
        qInfo("rensa: in a Wayland session the window look-up sees only Xwayland windows: a running \"%s\" shown as a "
              "native Wayland window and without a channel cannot be found",
              qUtf8Printable(m_productId));
    if (!m_channels.isEmpty())
        qInfo("rensa: \"%s\" runs with %lld instance(s) on its channel", qUtf8Printable(m_productId),
              static_cast<long long>(m_channels.size()));
    else if (m_windowFound)
        qInfo("rensa: \"%s\" has no channel; its window \"%s\" is shown", qUtf8Printable(m_productId),
              qUtf8Printable(m_windowTitle));
    return !m_channels.isEmpty() || m_windowFound;
}

bool ProductCloser::closeAndWait(int waitMs)
{
    m_pids.clear();
    m_windowAsked = false;
    for (const platform::ChannelPeer &peer : m_channels) {
        const bool answered = whilePumping([peer] { return platform::askToClose(peer, kChannelAnswerMs); });
        // An instance that does not answer (stopped, hanging) is waited for
        // all the same: it may still end.
        if (!answered)
            qWarning("rensa: instance %lld of \"%s\" did not answer the close request", static_cast<long long>(peer.pid),
                     qUtf8Printable(m_productId));
        m_pids << peer.pid;
    }
    // Products without a channel: their window, on X11.
    if (m_channels.isEmpty() && m_windowFound) {
        m_windowAsked = platform::closeWindowByExactTitle(m_windowTitle, &m_pids);
        if (!m_windowAsked)
            qWarning("rensa: the window \"%s\" cannot be asked to close", qUtf8Printable(m_windowTitle));
    }

    auto ended = [&] {
        for (qint64 pid : m_pids)
            if (platform::processRunning(pid))
                return false;
        return !m_windowFound || !platform::topLevelWindowTitles().contains(m_windowTitle);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            QList<qint64> running;
            for (qint64 pid : m_pids)
                if (platform::processRunning(pid))
                    running << pid;
            qWarning("rensa: \"%s\" still runs after %d ms (processes: %s)", qUtf8Printable(m_productId), waitMs,
                     qUtf8Printable(pidList(running)));
            return false;
        }
        // The processes and the window list are looked at every 100 ms.
        for (int i = 0; i < 10; ++i) {
            if (m_whileWaiting)
                m_whileWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    qInfo("rensa: \"%s\" has ended (processes: %s)", qUtf8Printable(m_productId), qUtf8Printable(pidList(m_pids)));
    return true;
}

}  // namespace rensa
