// The accessibility bus of a test desktop: the launcher comes up with the
// status on, a Qt program started afterwards shows up on it with its
// window and controls, the client reads names, states, text and focus as
// they change under real key presses, runs actions, and everything the bus
// started ends with it.
#include "testkit/accessibility_bus.h"
#include "testkit/child_process.h"
#include "testkit/desktop_input.h"
#include "testkit/test_desktop.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>

using testkit::Accessible;
using testkit::AccessibilityBus;
using testkit::DesktopKind;
using testkit::TestDesktop;
using testkit::waitUntil;

namespace {

struct BusCase
{
    const char *name;
    DesktopKind kind;
};

class AccessibilityBusOnDesktop : public ::testing::TestWithParam<BusCase>
{
};

std::vector<Accessible> controlsOf(const Accessible &root)
{
    std::vector<Accessible> controls;
    for (const Accessible &a : testkit::showingDescendants(root))
        if (testkit::isControl(a))
            controls.push_back(a);
    return controls;
}

TEST_P(AccessibilityBusOnDesktop, ReadsAProgramAsAScreenReaderDoes)
{
    const BusCase c = GetParam();
    ASSERT_TRUE(AccessibilityBus::missing().isEmpty()) << AccessibilityBus::missing().join(' ').toStdString();
    TestDesktop::Options options;
    options.sessionBus = true;
    options.screen = QSize(1024, 640);
    TestDesktop desktop(c.kind, options);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    ASSERT_FALSE(desktop.busAddress().isEmpty());

    QString address;
    qint64 programPid = -1;
    {
        AccessibilityBus a11y(desktop);
        ASSERT_TRUE(a11y.start()) << a11y.errorString().toStdString();
        EXPECT_TRUE(a11y.statusEnabled());
        address = a11y.address();
        ASSERT_FALSE(address.isEmpty());
        AccessibilityBus second(desktop);
        EXPECT_FALSE(second.start()) << "one client per process";

        QProcess program;
        QProcessEnvironment env = a11y.environment(desktop.environment(QProcessEnvironment::systemEnvironment(),
                                                                       testkit::QtPlatform::Xcb));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SUITE_BIN_DIR "/testkit_a11y_window"), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        programPid = program.processId();
        ASSERT_TRUE(waitUntil([&] { return program.canReadLine() || program.waitForReadyRead(50); }, 60000));

        Accessible app;
        ASSERT_TRUE(a11y.waitForApplication(programPid, 60000, &app)) << "the program never came on the bus";
        EXPECT_EQ(app.processId(), programPid);
        const std::vector<Accessible> windows = app.children();
        ASSERT_EQ(windows.size(), 1u);
        // A plain QWidget window is a "filler" to Qt: the fixture reports
        // what the toolkit says, the programs' tests judge it.
        EXPECT_EQ(windows.front().name(), QStringLiteral("无障碍测试")) << windows.front().describe().toStdString();

        // The controls in the toolkit's order, with their names; the one
        // left unnamed is found as such.
        std::vector<Accessible> controls;
        ASSERT_TRUE(waitUntil([&] { return (controls = controlsOf(app)).size() == 4; }, 30000))
            << controls.size();
        EXPECT_EQ(controls[0].role(), QStringLiteral("push button"));
        EXPECT_EQ(controls[0].name(), QStringLiteral("确定"));
        EXPECT_EQ(controls[1].role(), QStringLiteral("check box"));
        EXPECT_EQ(controls[1].name(), QStringLiteral("记住我"));
        EXPECT_EQ(controls[2].role(), QStringLiteral("text"));
        EXPECT_EQ(controls[2].name(), QStringLiteral("姓名"));
        EXPECT_TRUE(controls[3].name().isEmpty()) << controls[3].describe().toStdString();
        EXPECT_TRUE(controls[1].actions().contains(QStringLiteral("Toggle")))
            << controls[1].actions().join(',').toStdString();
        EXPECT_FALSE(controls[0].extents().isEmpty());
        EXPECT_EQ(controls[0].description(), QStringLiteral("提交表单"));
        // The same object reached by other roads is the same object.
        EXPECT_EQ(controls[0].parent(), windows.front()) << controls[0].parent().describe().toStdString();
        EXPECT_EQ(controls[2].application(), app);
        EXPECT_EQ(app.child(0), windows.front());
        EXPECT_NE(controls[0], controls[1]);
        EXPECT_TRUE(app.child(1).isNull());
        const std::vector<Accessible> desktopApps = app.parent().children();
        EXPECT_NE(std::find(desktopApps.cbegin(), desktopApps.cend(), app), desktopApps.cend()) << "an application is one of the desktop's";

        // Focus follows real key presses; typed text is read back.
        testkit::DesktopInput input(desktop);
        testkit::XWindow w;
        ASSERT_TRUE(input.waitForWindow(QStringLiteral("^无障碍测试$"), 30000, &w));
        ASSERT_TRUE(input.activate(w));
        ASSERT_TRUE(waitUntil([&] { return testkit::focusedDescendant(app) == controls[0]
                                           || testkit::focusedDescendant(app).name() == QStringLiteral("确定"); },
                              30000))
            << testkit::focusedDescendant(app).describe().toStdString();
        ASSERT_TRUE(input.pressKeys(w, {"Tab"}));
        EXPECT_TRUE(waitUntil([&] { return testkit::focusedDescendant(app).name() == QStringLiteral("记住我"); }, 30000))
            << testkit::focusedDescendant(app).describe().toStdString();
        ASSERT_TRUE(input.pressKeys(w, {"space"}));
        EXPECT_TRUE(waitUntil([&] { return controls[1].hasState(QStringLiteral("checked")); }, 30000))
            << controls[1].describe().toStdString();
        ASSERT_TRUE(input.pressKeys(w, {"Tab"}));
        EXPECT_TRUE(waitUntil([&] { return testkit::focusedDescendant(app).name() == QStringLiteral("姓名"); }, 30000));
        ASSERT_TRUE(input.type(w, QStringLiteral("abc")));
        EXPECT_TRUE(waitUntil([&] { return controls[2].text() == QStringLiteral("abc"); }, 30000))
            << controls[2].text().toStdString();
        EXPECT_TRUE(controls[0].text().isEmpty()) << "a button has no text interface";

        // The whole window read at once says the same as object by object.
        std::vector<testkit::BusObject> seen;
        EXPECT_TRUE(a11y.waitForObjects(programPid, [](const std::vector<testkit::BusObject> &all) {
            return std::count_if(all.cbegin(), all.cend(), [](const testkit::BusObject &o) {
                       return o.focused && o.name == QStringLiteral("姓名") && o.role == QStringLiteral("text");
                   }) == 1;
        }, 30000, &seen));
        ASSERT_EQ(seen.size(), testkit::showingDescendants(app).size());
        EXPECT_EQ(std::count_if(seen.cbegin(), seen.cend(), [](const testkit::BusObject &o) { return testkit::isControl(o); }), 4);
        EXPECT_TRUE(a11y.showingObjects(programPid + 100000).empty());

        // The focus asked for through the bus.
        EXPECT_TRUE(controls[0].grabFocus());
        EXPECT_TRUE(waitUntil([&] { return testkit::focusedDescendant(app).name() == QStringLiteral("确定"); }, 30000))
            << testkit::focusedDescendant(app).describe().toStdString();

        // Actions run in the program.
        EXPECT_TRUE(controls[1].doAction(QStringLiteral("Toggle")));
        EXPECT_TRUE(waitUntil([&] { return !controls[1].hasState(QStringLiteral("checked")); }, 30000));
        program.readAll();
        EXPECT_TRUE(controls[0].doAction(QStringLiteral("Press")));
        EXPECT_TRUE(waitUntil([&] { return program.canReadLine() || program.waitForReadyRead(50); }, 30000));
        EXPECT_EQ(program.readLine().trimmed(), QByteArray("pressed"));

        program.kill();
        program.waitForFinished(30000);

        // A program announcing a change every millisecond while it is read:
        // every read gets its answer (a client that answered the
        // announcements inside its own wait hung here).
        QProcess busy;
        busy.setProcessEnvironment(env);
        busy.start(QStringLiteral(SUITE_BIN_DIR "/testkit_a11y_window"), {QStringLiteral("--busy")});
        ASSERT_TRUE(busy.waitForStarted(30000));
        Accessible busyApp;
        ASSERT_TRUE(a11y.waitForApplication(busy.processId(), 60000, &busyApp));
        QStringList counts;
        for (int round = 0; round < 40; ++round) {
            const std::vector<Accessible> shown = testkit::showingDescendants(busyApp);
            ASSERT_EQ(controlsOf(busyApp).size(), 4u) << "round " << round;
            for (const Accessible &a : shown)
                if (a.name().startsWith(QStringLiteral("计数 ")) && !counts.contains(a.name()))
                    counts << a.name();
            ASSERT_FALSE(a11y.showingObjects(busy.processId()).empty()) << "round " << round;
        }
        EXPECT_GT(counts.size(), 1) << "the label never changed while read: " << counts.join(',').toStdString();
        busy.kill();
        busy.waitForFinished(30000);
    }
    // The bus and its registry are gone with the object.
    const QByteArray started = "DBUS_STARTER_ADDRESS=" + address.toLocal8Bit();
    EXPECT_EQ(testkit::signalProcessesWithEnv(started, 0), 0);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, AccessibilityBusOnDesktop,
                         ::testing::Values(BusCase{"bare_x", DesktopKind::BareX},
                                           BusCase{"xfwm4", DesktopKind::Xfwm}),
                         [](const ::testing::TestParamInfo<BusCase> &info) { return std::string(info.param.name); });

TEST(AccessibilityBus, RefusesADesktopWithoutASessionBus)
{
    TestDesktop desktop(DesktopKind::BareX);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    AccessibilityBus a11y(desktop);
    EXPECT_FALSE(a11y.start());
    EXPECT_TRUE(a11y.errorString().contains("session bus")) << a11y.errorString().toStdString();
}

}  // namespace
