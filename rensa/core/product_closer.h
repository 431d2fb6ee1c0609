#pragma once
// Closing the running product before its packages run. The product is found
// through its own channel (platform/product_channel: every running instance,
// on X11 and Wayland alike); a product without one is looked for by its
// window title on X11 (platform/window_closer). After asking, the closer
// waits until the processes it asked have ended: a package never runs over
// a product that is still running.
#include "platform/product_channel.h"

#include <QList>
#include <QString>

#include <functional>

namespace rensa {

class ProductCloser
{
public:
    // `whileWaiting` keeps the caller's window answering while the closer
    // waits on a channel or a process (called every few milliseconds).
    ProductCloser(QString productId, QString windowTitle, std::function<void()> whileWaiting = {});

    // Whether the product runs now: an instance answers on its channel, or
    // a window of its title is shown.
    bool findRunning();

    // Asks what findRunning() found to close and waits up to `waitMs` for
    // it to end. True once every instance asked has ended and the title's
    // window is gone; false while any still runs.
    bool closeAndWait(int waitMs);

    // The processes asked to close (for messages and tests).
    QList<qint64> askedProcesses() const { return m_pids; }

private:
    template <typename F>
    auto whilePumping(F work);

    QString m_productId;
    QString m_windowTitle;
    std::function<void()> m_whileWaiting;
    QList<platform::ChannelPeer> m_channels;
    bool m_windowFound = false;
    bool m_windowAsked = false;
    QList<qint64> m_pids;
};

}  // namespace rensa
