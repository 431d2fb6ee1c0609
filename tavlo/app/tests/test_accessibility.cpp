// The browser read as a screen reader reads it, on an Xfce desktop of the
// test's own with the desktop's accessibility bus: with the status on
// before the browser starts, the academy's home page (its heading, a link,
// a button) is on the bus and every showing control of the window has a
// name, at twice the usual scale; with it off the browser starts all the
// same and its page stays off the bus.
#include "tavlo/testing/engine_test_env.h"
#include "testkit/accessibility_bus.h"
#include "testkit/app_object.h"
#include "testkit/child_process.h"
#include "testkit/desktop_input.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace tavlo::testing;

namespace {

// Runs a fresh browser in each test against one desktop and accessibility bus shared by the suite,
// and judges it by the objects its process puts on that bus. A test first sets the status on the
// bus, then builds the environment, starts the browser and reads the objects by process id. The
// status has to come before the start, since programs read it only then. It lives on the shared
// bus and outlasts a test, so each test sets it anew.
constexpr int kStartMs = 90000;

class TavloAccessibility : public ::testing::Test
{
protected:
    static inline std::unique_ptr<testkit::TestDesktop> s_desktop;
    static inline std::unique_ptr<testkit::AccessibilityBus> s_a11y;
    // Suite setup cannot fail the tests by itself, so it leaves its reason here. While this is
    // empty, both pointers above are set and started.
    static inline QString s_error;

    // The desktop has to run before the bus, which is built on it. A failure at either step
    // returns early; the teardown still works then, as resetting an empty pointer does nothing.
    static void SetUpTestSuite()
    {
        EngineTestEnv::instance();
        testkit::ensureApp<QCoreApplication>("tavlo_app_accessibility_test");
        s_desktop = std::make_unique<testkit::TestDesktop>(testkit::DesktopKind::Xfwm);
        if (!s_desktop->start()) {
            s_error = s_desktop->errorString();
            return;
        }
        s_a11y = std::make_unique<testkit::AccessibilityBus>(*s_desktop);
        if (!s_a11y->start()) {
            s_error = s_a11y->errorString();
            return;
        }
    }

    static void TearDownTestSuite()
    {
        // The bus was given a reference to the desktop, so it goes first.
        s_a11y.reset();
        s_desktop.reset();
    }

    // A fatal failure here makes googletest skip the test body, which would otherwise use a null
    // desktop or bus.
    void SetUp() override { ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString(); }

    // The desktop's status as its settings switch it; programs read it
    // when they start.
    static bool setStatus(bool on)
    {
        // Both properties get the same value: either one left on from an earlier test would keep
        // the status on.
        for (const char *property : {"IsEnabled", "ScreenReaderEnabled"}) {
            // With --print-reply dbus-send waits for the answer, so a refused Set gives a non-zero
            // exit code and false here.
            if (testkit::runProgram(QStringLiteral("dbus-send"),
                                    {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                     QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                     QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                                     QStringLiteral("string:org.a11y.Status"),
                                     QStringLiteral("string:") + QLatin1String(property),
                                     QStringLiteral("variant:boolean:") + (on ? QLatin1String("true") : QLatin1String("false"))},
                                    environment(), nullptr, 30000) != 0)
                return false;
        }
        return true;
    }

    // Built in layers: the system's variables, then the desktop's, then the bus's on top. It needs
    // both shared objects started.
    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = s_a11y->environment(
            s_desktop->environment(QProcessEnvironment::systemEnvironment(), testkit::QtPlatform::Xcb));
        // Either variable can switch the engine's accessibility on whatever the bus says;
        // inherited from the caller's shell, it would spoil the test with the status off.
        env.remove(QStringLiteral("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"));
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        return env;
    }

    // A function that returns a value cannot use ASSERT, so a failed start is recorded here and
    // returned as null; callers must check before using the pointer.
    QProcess *startTavlo(const QProcessEnvironment &env)
    {
        const QString home = QStringLiteral("https://%1/learning/index.html").arg(kTrustedHost);
        QProcess *p = m_guard.start(QStringLiteral(SUITE_BIN_DIR "/tavlo"),
                                    {EngineTestEnv::instance().resolverRules(), home}, env);
        EXPECT_NE(p, nullptr) << "tavlo did not start";
        return p;
    }

    static bool has(const std::vector<testkit::BusObject> &all, const char *role, const char *name)
    {
        return std::any_of(all.cbegin(), all.cend(), [&](const testkit::BusObject &o) {
            return o.role == QLatin1String(role) && o.name == QString::fromUtf8(name);
        });
    }

    static std::string seen(const std::vector<testkit::BusObject> &all)
    {
        QStringList lines;
        for (const testkit::BusObject &o : all)
            lines << o.describe();
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    // A member, so each test has its own guard and its browser ends before the next test starts
    // one.
    testkit::ProcessGuard m_guard;
};

TEST_F(TavloAccessibility, PageContentOnTheBusWithTheStatusOn)
{
    ASSERT_TRUE(setStatus(true));
    QProcess *p = startTavlo(environment());
    ASSERT_NE(p, nullptr);
    std::vector<testkit::BusObject> all;
    // All three objects must be in the same reading; the list is kept for the failure message.
    const bool read = s_a11y->waitForObjects(p->processId(), [](const std::vector<testkit::BusObject> &objects) {
        return has(objects, "heading", "学习平台") && has(objects, "link", "进入考试") && has(objects, "push button", "检查更新");
    }, kStartMs, &all);
    EXPECT_TRUE(read) << "the home page's heading, link and button are not on the bus; seen:\n" << seen(all);
}

TEST_F(TavloAccessibility, EveryControlNamedAtTwiceTheScale)
{
    ASSERT_TRUE(setStatus(true));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    QProcess *p = startTavlo(env);
    ASSERT_NE(p, nullptr);
    std::vector<testkit::BusObject> all;
    // Waits for a heading of the page and a button, so that the checks below do not run on a
    // half-built window. It is fatal because they all work on this list.
    ASSERT_TRUE(s_a11y->waitForObjects(p->processId(), [](const std::vector<testkit::BusObject> &objects) {
        return has(objects, "heading", "学习平台") && has(objects, "push button", "刷新");
    }, kStartMs, &all)) << seen(all);

    // Every control of the window a screen reader meets says what it is.
    int controls = 0;
    for (const testkit::BusObject &o : all) {
        if (!isControl(o))
            continue;
        ++controls;
        EXPECT_FALSE(o.name.trimmed().isEmpty()) << "unnamed: " << o.describe().toStdString();
    }
    // The loop above passes on a list without controls; this count keeps that from looking like
    // success.
    EXPECT_GT(controls, 10) << "the window's controls were not read";
    // The name and the control check must hold for the same object, as the page's heading also
    // reads "学习平台".
    for (const char *name : {"地址", "返回", "前进", "停止", "刷新", "主页", "学习平台"}) {
        EXPECT_TRUE(std::any_of(all.cbegin(), all.cend(), [&](const testkit::BusObject &o) {
            return isControl(o) && o.name == QString::fromUtf8(name);
        })) << "no control named " << name << "; seen:\n" << seen(all);
    }
    const QString shot = QDir::temp().filePath(QStringLiteral("tavlo-accessibility-2x.png"));
    testkit::DesktopInput(*s_desktop).parkPointer();
    EXPECT_TRUE(s_desktop->screenshot(shot)) << s_desktop->errorString().toStdString();
}

TEST_F(TavloAccessibility, StatusOffStartsTheBrowserWithItsPageOffTheBus)
{
    ASSERT_TRUE(setStatus(false));
    QProcess *p = startTavlo(environment());
    ASSERT_NE(p, nullptr);
    testkit::DesktopInput input(*s_desktop);
    // The heading's absence means something only once the page has loaded; before that it would be
    // missing with the status on too.
    EXPECT_TRUE(input.waitForWindow(QStringLiteral("^学习平台$"), kStartMs)) << "the page did not load";
    EXPECT_FALSE(has(s_a11y->showingObjects(p->processId()), "heading", "学习平台"));
    EXPECT_TRUE(setStatus(true));
}

}  // namespace
