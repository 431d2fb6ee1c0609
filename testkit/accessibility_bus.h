#pragma once
// The desktop's accessibility bus in a test, and a client that reads
// programs through it as a screen reader does (AT-SPI).
//
// A test desktop with a session bus (any kind; BareX with
// Options::sessionBus) gets the accessibility bus launcher on that session
// bus, with the accessibility status on (org.a11y.Status IsEnabled) before
// any program starts: toolkits read it once, at their start. The test's own
// process connects to the accessibility bus as the client.
//
//   testkit::TestDesktop::Options options;
//   options.sessionBus = true;                       // for BareX
//   testkit::TestDesktop desktop(testkit::DesktopKind::BareX, options);
//   ASSERT_TRUE(desktop.start());
//   testkit::AccessibilityBus a11y(desktop);
//   ASSERT_TRUE(a11y.start()) << a11y.errorString().toStdString();
//   p.setProcessEnvironment(a11y.environment(desktop.environment(base)));
//   p.start(...);
//   testkit::Accessible app;
//   ASSERT_TRUE(a11y.waitForApplication(p.processId(), 60000, &app));
//   for (const testkit::Accessible &c : testkit::showingDescendants(app))
//       EXPECT_FALSE(c.name().isEmpty()) << c.describe().toStdString();
//   testkit::Accessible focus = testkit::focusedDescendant(app);
//
// Every read is one blocking call on the bus at that moment (nothing
// cached), on a connection of the client's own that asks for no events:
// the toolkits announce changes by the thousand (a browser's page), and a
// client that answered those with calls of its own while waiting for a
// reply could wait for ever. Each call is bounded (10 s); the waits poll
// with a generous bound. One AccessibilityBus is started in a process,
// once: a test of several desktops runs each in a process of its own
// (suite_run_cases_apart in CMake). Needs at-spi-bus-launcher (Debian
// package at-spi2-core) and dbus-send; missing() names what this machine
// lacks.
#include "testkit/test_desktop.h"

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace testkit {

// One object on the accessibility bus: a window, a control, a label, an
// application. A null object stands for "none". Copies share the object.
class Accessible
{
public:
    Accessible() = default;
    bool isNull() const { return !m_object; }

    // The role as AT-SPI names it: "frame", "push button", "check box",
    // "radio button", "text", "label", "scroll pane", "filler", ...
    QString role() const;
    QString name() const;
    QString description() const;
    // State names as AT-SPI spells them: "focused", "focusable", "showing",
    // "visible", "checked", "enabled", "editable", "active", ...
    QStringList states() const;
    bool hasState(const QString &state) const;
    // Where it is on the screen (null when it does not say).
    QRect extents() const;
    // The whole text of a text object (an entry, a label); empty otherwise.
    QString text() const;
    // The names of its actions ("Press", "Toggle", "SetFocus", ...).
    QStringList actions() const;
    // Runs the named action; false when it has none of that name or it failed.
    bool doAction(const QString &action) const;
    // Asks for the keyboard focus through the component interface.
    bool grabFocus() const;

    int childCount() const;
    Accessible child(int index) const;
    std::vector<Accessible> children() const;
    Accessible parent() const;
    // The application object it belongs to, and that one's process.
    Accessible application() const;
    qint64 processId() const;

    // "role 'name' [state state ...]", for failure messages.
    QString describe() const;

    // The same object on the bus (the same program and object path).
    bool operator==(const Accessible &other) const;
    bool operator!=(const Accessible &other) const { return !(*this == other); }

    struct Object;  // where it is on the bus (accessibility_bus.cpp)

private:
    friend class AccessibilityBus;
    explicit Accessible(std::shared_ptr<const Object> object) : m_object(std::move(object)) {}
    std::shared_ptr<const Object> m_object;
};

// Depth-first, in the order the toolkit gives the children (its reading
// order), `root` excluded. Objects without the state "showing" are skipped
// with everything inside them.
std::vector<Accessible> showingDescendants(const Accessible &root);
// Every descendant (showing or not) for which `match` holds.
std::vector<Accessible> findDescendants(const Accessible &root, const std::function<bool(const Accessible &)> &match);
// The showing descendant with the state "focused" (null when none).
Accessible focusedDescendant(const Accessible &root);
// Controls among showing objects that a screen reader must name: every
// focusable object, and buttons, check boxes, radio buttons, text boxes,
// scroll panes, lists, tables, page tabs, menu items, sliders and links
// whether focusable or not.
bool isControl(const Accessible &object);

// What a screen reader reads of one showing object, read once: a program's
// whole window at a moment, compared without a call per question.
struct BusObject
{
    QString role;  // "push button", "heading", "link", ...
    QString name;
    bool focusable = false;
    bool focused = false;

    QString describe() const;  // "role 'name' focusable focused"
};
// The same rule as for an Accessible.
bool isControl(const BusObject &object);

class AccessibilityBus
{
public:
    // `desktop` must have a session bus and outlive this object.
    explicit AccessibilityBus(const TestDesktop &desktop);
    ~AccessibilityBus();  // the client disconnects, the launcher and its bus end
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    static QStringList missing();

    // Starts the launcher, waits until it owns org.a11y.Bus, switches the
    // status on, and connects this process as the client. False with
    // errorString().
    bool start(int ms = 60000);
    QString errorString() const { return m_error; }

    // The accessibility bus's address.
    QString address() const { return m_address; }
    // org.a11y.Status IsEnabled as the launcher reports it now.
    bool statusEnabled() const;

    // `base` (a desktop's environment for its children) with the session
    // bus the launcher serves. With `alwaysOn` Qt programs also expose
    // themselves without reading the status (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
    QProcessEnvironment environment(const QProcessEnvironment &base, bool alwaysOn = false) const;

    // The applications registered on the bus now.
    std::vector<Accessible> applications() const;
    // Waits until an application of process `pid` is on the bus with at
    // least one showing window, up to `ms`.
    bool waitForApplication(qint64 pid, int ms, Accessible *found) const;
    // Waits until `root` has a showing descendant for which `match` holds.
    bool waitFor(const Accessible &root, const std::function<bool(const Accessible &)> &match, int ms,
                 Accessible *found = nullptr) const;

    // The showing objects of the program with process `pid` (all its
    // applications), depth first in the toolkit's order, `showing` read as
    // for showingDescendants; empty while it is not on the bus.
    std::vector<BusObject> showingObjects(qint64 pid) const;
    // Waits until `done` holds for showingObjects(pid), up to `ms`; `last`
    // gets the last reading either way.
    bool waitForObjects(qint64 pid, const std::function<bool(const std::vector<BusObject> &)> &done, int ms,
                        std::vector<BusObject> *last = nullptr) const;

private:
    bool fail(const QString &error);
    int dbusSend(const QStringList &args, QByteArray *out, int ms = 10000) const;

    const TestDesktop &m_desktop;
    struct Launcher;
    std::unique_ptr<Launcher> m_launcher;
    QString m_error;
    QString m_address;
    QString m_connection;  // the client's own connection to m_address (empty until connected)
};

}  // namespace testkit
