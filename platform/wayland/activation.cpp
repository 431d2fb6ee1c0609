/*
 * Handles both ends of passing focus between programs on Wayland. As the starter, a program calls
 * requestActivationToken, which has the compositor issue a token tied to the last input event and
 * one of its surfaces, and blocks until the reply or the time-out. As the started one, it calls
 * comeToFrontOnFirstShow, which waits for the first real window to be exposed and asks for its
 * activation if a token came in the environment. Outside Wayland the first returns an empty token
 * with a reason and the second does nothing.
 */
#include "platform/wayland/activation.h"

#include "platform/wayland/wayland_native.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#ifdef SUITE_HAVE_WAYLAND_CLIENT
#include "qwayland-xdg-activation-v1.h"
#include "wayland-xdg-activation-v1-client-protocol.h"

#include <QtWaylandClient/QWaylandClientExtensionTemplate>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <poll.h>
#endif

Q_LOGGING_CATEGORY(lcActivation, "suite.activation")

namespace platform::wayland {

#ifdef SUITE_HAVE_WAYLAND_CLIENT
namespace {

class ActivationManager : public QWaylandClientExtensionTemplate<ActivationManager>,
                          public QtWayland::xdg_activation_v1 {
public:
    // Binds at once; otherwise the toolkit would do it later from the event loop, and the
    // isActive() check right after construction would fail.
    ActivationManager() : QWaylandClientExtensionTemplate<ActivationManager>(1) { initialize(); }
    ~ActivationManager() override
    {
        if (isActive())
            destroy();
    }
};

// Creates the manager on first use and gives null while the compositor does not offer the
// protocol. The application object owns it, and the QPointer turns null when that goes, so no
// dangling pointer is kept.
ActivationManager *activationManager()
{
    static QPointer<ActivationManager> bound;
    if (!bound) {
        bound = new ActivationManager;
        bound->setParent(qApp);
    }
    return bound->isActive() ? bound.data() : nullptr;
}

class Token : public QtWayland::xdg_activation_token_v1 {
public:
    ~Token() override
    {
        // There is a protocol object only after init().
        if (object())
            destroy();
    }
    // Kept apart from the text, so that an empty token still counts as a reply.
    bool done = false;
    QString token;

protected:
    void xdg_activation_token_v1_done(const QString &value) override
    {
        done = true;
        token = value;
    }
};

// Reads the connection for `queue` until `done` holds or the deadline
// passes. Another thread of the toolkit may read the same connection: the
// prepare/read protocol lets each reader have its events.
void dispatchUntil(wl_display *display, wl_event_queue *queue, const bool &done, QDeadlineTimer deadline)
{
    // `done` is a reference because the event handler run by the dispatch call below changes it.
    while (!done) {
        if (wl_display_dispatch_queue_pending(display, queue) < 0)
            return;
        // Checked again before sleeping: the awaited event may just have been dispatched, and poll
        // would then wait for nothing.
        if (done)
            return;
        // Non-zero means events are already queued; they must be dispatched before a read can be
        // announced.
        if (wl_display_prepare_read_queue(display, queue) != 0)
            continue;
        // Requests are only buffered until now; without the flush the compositor might never see
        // what it should answer.
        wl_display_flush(display);
        const qint64 left = deadline.remainingTime();
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        if (left == 0 || ::poll(&p, 1, int(left)) <= 0) {
            // An announced read must be either done or cancelled, or other threads reading this
            // connection would wait for it.
            wl_display_cancel_read(display);
            return;
        }
        // This only sorts events into their queues; the next round dispatches them.
        if (wl_display_read_events(display) < 0)
            return;
    }
}

}  // namespace
#endif

QString requestActivationToken(QWindow *window, int timeoutMs, QString *why)
{
    QString reason;
    QString token;
    if (!onWayland()) {
        reason = QStringLiteral("not a Wayland session (%1)").arg(QGuiApplication::platformName());
    } else {
#ifdef SUITE_HAVE_WAYLAND_CLIENT
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        auto *display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
        ActivationManager *manager = activationManager();
        wl_surface *surface = surfaceOf(window);
        wl_seat *inputSeat = seat();
        // The serial of the seat's last key press, click or touch in any
        // window of this program (zero before the first).
        const auto serial = quint32(quintptr(native->nativeResourceForIntegration("serial")));
        if (!manager)
            reason = QStringLiteral("the compositor offers no activation tokens");
        else if (!display || !surface)
            reason = QStringLiteral("no window of this program is on the screen");
        else if (!inputSeat || serial == 0)
            reason = QStringLiteral("no key press or click of the learner was seen");
        // An empty reason means that every precondition held.
        if (reason.isEmpty()) {
            // With a queue of its own, the wait runs only the token's handler, not the toolkit's
            // handlers for other events.
            wl_event_queue *queue = wl_display_create_queue(display);
            // The token inherits the wrapper's queue from birth, so its reply cannot land in
            // another one. The manager's own queue stays as it was.
            auto *wrapper = static_cast<::xdg_activation_v1 *>(wl_proxy_create_wrapper(manager->object()));
            wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
            {
                // This scope destroys the token before the queue it is attached to.
                Token request;
                request.init(::xdg_activation_v1_get_activation_token(wrapper));
                wl_proxy_wrapper_destroy(wrapper);
                request.set_serial(serial, inputSeat);
                request.set_surface(surface);
                // Serial and surface must be set before this, as the commit ends the setup.
                request.commit();
                dispatchUntil(display, queue, request.done, QDeadlineTimer(timeoutMs));
                token = request.token;
                if (!request.done)
                    reason = QStringLiteral("the compositor gave no token within %1 ms").arg(timeoutMs);
            }
            wl_display_flush(display);
            wl_event_queue_destroy(queue);
        }
#else
        Q_UNUSED(window);
        Q_UNUSED(timeoutMs);
        reason = QStringLiteral("built without the toolkit's Wayland client support");
#endif
    }
    // Also written on success, as an empty string.
    if (why)
        *why = reason;
    return token;
}

// Call it once the application object exists and before the first window shows, or that exposure
// is missed.
void comeToFrontOnFirstShow()
{
    if (!onWayland())
        return;
    // Only looked up, not removed: activate() later tells from the variable whether the token is
    // still unused.
    const bool withToken = qEnvironmentVariableIsSet(kActivationTokenVariable);
    // The same token for X11 programs: not for the programs this one starts.
    qunsetenv(kStartupIdVariable);
    if (!withToken)
        qCInfo(lcActivation) << "started without an activation token: the compositor decides whether the first "
                                "window gets the keyboard";

    // Watches the first window to be exposed; lives as long as the program.
    class FirstShow : public QObject {
    public:
        explicit FirstShow(bool withToken) : QObject(qApp), m_withToken(withToken)
        {
            // Installed on the application, the filter sees the events of all its objects, hence
            // the type checks in eventFilter().
            qApp->installEventFilter(this);
            connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && !m_hadKeyboard) {
                    m_hadKeyboard = true;
                    qCInfo(lcActivation) << "the program has the keyboard";
                }
            });
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && watched->isWindowType()) {
                auto *window = static_cast<QWindow *>(watched);
                // A window the learner works in (a splash screen never
                // gets the keyboard: the token is kept for what follows).
                if (window->isTopLevel() && window->isExposed() &&
                    (window->type() == Qt::Window || window->type() == Qt::Dialog)) {
                    // Only the first matching window is handled; later ones bring no further
                    // request.
                    qApp->removeEventFilter(this);
                    // After the first frame has gone to the compositor: the
                    // window it activates must be on the screen.
                    QPointer<QWindow> shown(window);
                    // The QPointer covers a window deleted before the timer fires; activate() then
                    // gets null.
                    QTimer::singleShot(0, this, [this, shown] { activate(shown); });
                }
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        void activate(QWindow *window)
        {
            if (!window || !m_withToken)
                return;
            if (!qEnvironmentVariableIsSet(kActivationTokenVariable)) {
                // The toolkit asks for some windows itself as they show
                // (dialogs) and takes the token then.
                qCInfo(lcActivation).noquote()
                    << QStringLiteral("the window \"%1\" came up with the starting program's token").arg(window->title());
                return;
            }
            qCInfo(lcActivation).noquote()
                << QStringLiteral("the window \"%1\" asks to come to the front with the starting program's token")
                       .arg(window->title());
            window->requestActivate();
        }

        bool m_withToken;
        bool m_hadKeyboard = false;
    };
    new FirstShow(withToken);
}

}  // namespace platform::wayland
