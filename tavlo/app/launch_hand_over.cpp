#include "tavlo/app/launch_hand_over.h"

#include "platform/wayland/activation.h"
#include "platform/wayland/wayland_native.h"
#include "tavlo/core/scheme_launch.h"

#include <QGuiApplication>
#include <QWindow>

namespace tavlo {

namespace {

// The window the learner acted in: the one with the keyboard, else the
// first shown window of the browser.
QWindow *actingWindow()
{
    if (QWindow *focus = QGuiApplication::focusWindow())
        return focus;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->type() == Qt::Window)
            return window;
    return nullptr;
}

QStringList handOver(const LaunchCommand &command)
{
    if (!platform::wayland::onWayland())
        return {};
    QString why;
    const QString token =
        platform::wayland::requestActivationToken(actingWindow(), kActivationTokenWaitMs, &why);
    if (token.isEmpty()) {
        qInfo("tavlo: %s is started without an activation token (%s): it may not come to the front",
              qUtf8Printable(command.windowsName), qUtf8Printable(why));
        // A token the browser itself was started with is not passed on: it
        // was good for one activation.
        return {QLatin1String(platform::wayland::kActivationTokenVariable),
                QLatin1String(platform::wayland::kStartupIdVariable)};
    }
    return {QLatin1String(platform::wayland::kActivationTokenVariable) + QLatin1Char('=') + token,
            QLatin1String(platform::wayland::kStartupIdVariable) + QLatin1Char('=') + token};
}

}  // namespace

void installLaunchHandOver() { setLaunchHandOver(&handOver); }

}  // namespace tavlo
