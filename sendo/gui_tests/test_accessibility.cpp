// The sendo program as a screen-reader user meets it, started for a course
// on a test desktop with the desktop's accessibility bus, against the
// simulator: every showing control of the main window and of the options
// dialog named, and the options dialog opened, a value typed and the dialog
// closed by key presses alone - Enter keeps the value, Escape leaves the
// stored one - checked in the user's settings the program writes as it
// exits (also by keys). What has the focus is read through the bus.
#include "platform/registry.h"
#include "sendo/core/sendo_settings.h"
#include "sendo_testing.h"
#include "testkit/accessibility_bus.h"
#include "testkit/desktop_input.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace sendo::testing;
using testkit::BusObject;

constexpr int kBusMs = 60000;

struct DesktopCase
{
    const char *name;
    testkit::DesktopKind kind;
};

void PrintTo(const DesktopCase &c, std::ostream *os) { *os << c.name; }

std::string describeAll(const std::vector<BusObject> &objects)
{
    QStringList lines;
    for (const BusObject &o : objects)
        lines << o.describe();
    return lines.join(QLatin1Char('\n')).toStdString();
}

QString focusedName(const std::vector<BusObject> &objects)
{
    for (const BusObject &o : objects)
        if (o.focused)
            return o.name;
    return QStringLiteral("<nothing>");
}

bool shows(const std::vector<BusObject> &objects, const QString &name)
{
    return std::any_of(objects.cbegin(), objects.cend(), [&](const BusObject &o) { return o.name == name; });
}

int storedRetries()
{
    return platform::RegistryStore(platform::RegistryStore::Hive::CurrentUser)
        .value(QStringLiteral("Software\\Morvane\\Sendo\\Setting"), QStringLiteral("MostRetryNum"), -1)
        .toInt();
}

class OptionsByKeyboard : public ::testing::TestWithParam<DesktopCase>
{
protected:
    // Every control of what shows has a name; how many there are.
    static int expectAllNamed(const std::vector<BusObject> &showing)
    {
        int controls = 0;
        for (const BusObject &o : showing) {
            if (!testkit::isControl(o))
                continue;
            ++controls;
            EXPECT_FALSE(o.name.trimmed().isEmpty()) << "unnamed: " << o.describe().toStdString();
        }
        return controls;
    }
};

TEST_P(OptionsByKeyboard, OptionsChangedAndKeptOrLeftByKeysAlone)
{
    const QStringList missing = testkit::TestDesktop::missing(GetParam().kind) + testkit::AccessibilityBus::missing();
    ASSERT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString() << " needed (scripts/install-deps.sh)";
    ensureCoreApplication();
    SimHarness sim;  // the course service, and a private home whose settings the program writes
    testkit::TestDesktop desktop(GetParam().kind);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    testkit::AccessibilityBus a11y(desktop);
    ASSERT_TRUE(a11y.start()) << a11y.errorString().toStdString();
    testkit::DesktopInput input(desktop);

    const struct
    {
        const char *what;
        const char *closeKey;
        int stored;  // MostRetryNum once the program has exited
    } cases[] = {
        {"Escape leaves the value", "Escape", sendo::kMostRetryNum.defaultValue},
        {"Enter keeps the value", "Return", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(sim.file(QStringLiteral("answers")), "ok\n");  // the exit question
        QFile::remove(sim.file(QStringLiteral("prompts.log")));
        QProcessEnvironment env = a11y.environment(
            desktop.environment(QProcessEnvironment::systemEnvironment(), testkit::QtPlatform::Xcb));
        env.insert(QStringLiteral("SUITE_PROMPT_ANSWERS"), sim.file(QStringLiteral("answers")));
        env.insert(QStringLiteral("SUITE_PROMPT_LOG"), sim.file(QStringLiteral("prompts.log")));
        testkit::ProcessGuard guard;
        QProcess *sendo = guard.start(QStringLiteral(SUITE_BIN_DIR "/sendo"),
                                      {QStringLiteral("/new"), QStringLiteral("duvi://127.0.0.1/upload?cid=C20871&ntoken=t0k")}, env);
        ASSERT_NE(sendo, nullptr);

        // The course's dialog comes up over the window; Escape puts it away.
        testkit::XWindow taskDialog, window;
        ASSERT_TRUE(input.waitForWindow(QStringLiteral("^选择课件上传$"), kBusMs, &taskDialog))
            << readFile(sim.file(QStringLiteral("prompts.log"))).toStdString();
        ASSERT_TRUE(input.waitForWindow(QStringLiteral("^资源上传工具$"), kBusMs, &window));
            const qint64 pid = sendo->processId();
        std::vector<BusObject> seen;
        auto waitFocusOn = [&](const QString &name) {
            return a11y.waitForObjects(pid, [&](const std::vector<BusObject> &all) { return focusedName(all) == name; }, kBusMs, &seen);
        };
        // Tab until the control named `name` has the focus, each press once
        // the focus has moved on.
        auto tabTo = [&](const QString &name) {
            for (int press = 0; press < 30; ++press) {
                seen = a11y.showingObjects(pid);
                const QString before = focusedName(seen);
                if (before == name)
                    return true;
                if (!input.pressKeys(window, {"Tab"}))
                    return false;
                if (!a11y.waitForObjects(pid, [&](const std::vector<BusObject> &all) { return focusedName(all) != before; }, kBusMs, &seen))
                    return false;
            }
            return false;
        };
        ASSERT_TRUE(a11y.waitForObjects(pid, [](const std::vector<BusObject> &all) { return shows(all, QStringLiteral("选择课件上传")); },
                                   kBusMs, &seen)) << describeAll(seen);
        ASSERT_TRUE(input.pressKeys(taskDialog, {"Escape"}));
        ASSERT_TRUE(input.waitForNoWindow(QStringLiteral("^选择课件上传$"), kBusMs));

        // The main window, with the focus back in it: every control named.
        ASSERT_TRUE(a11y.waitForObjects(pid, [](const std::vector<BusObject> &all) {
            return !shows(all, QStringLiteral("选择课件上传")) && focusedName(all) != QStringLiteral("<nothing>");
        }, kBusMs, &seen)) << "nothing of the window has the focus:\n" << describeAll(seen);
        EXPECT_GE(expectAllNamed(seen), 8) << describeAll(seen);

        // Tab to "选项", Space: the options dialog, the first field focused.
        ASSERT_TRUE(tabTo(QStringLiteral("选项"))) << "Tab never reached 选项; focus on " << focusedName(seen).toStdString();
        ASSERT_TRUE(input.pressKeys(window, {"space"}));
        testkit::XWindow options;
        ASSERT_TRUE(input.waitForWindow(QStringLiteral("^选项$"), kBusMs, &options));
        ASSERT_TRUE(waitFocusOn(QStringLiteral("最多重试次数"))) << "the focus is on " << focusedName(seen).toStdString();
        // The main window's controls and the dialog's five fields and two buttons.
        EXPECT_GE(expectAllNamed(seen), 8 + 5 + 2) << describeAll(seen);

        // A new value typed over the old one, then the dialog closed.
        ASSERT_TRUE(input.pressKeys(options, {"ctrl+a"}));
        ASSERT_TRUE(input.type(options, QStringLiteral("7")));
        ASSERT_TRUE(input.pressKeys(options, {c.closeKey}));
        const bool closed = input.waitForNoWindow(QStringLiteral("^选项$"), kBusMs);
        if (!closed)
            desktop.screenshot(QStringLiteral(SUITE_BIN_DIR "/../screenshots/sendo_options_not_closed.png"));
        ASSERT_TRUE(closed) << "the options dialog stayed; focus on "
                            << focusedName(a11y.showingObjects(pid)).toStdString();

        // 退出 by keys: the question answered OK, the settings written.
        ASSERT_TRUE(tabTo(QStringLiteral("退出"))) << "focus on " << focusedName(seen).toStdString();
        ASSERT_TRUE(input.pressKeys(window, {"space"}));
        ASSERT_TRUE(sendo->state() == QProcess::NotRunning || sendo->waitForFinished(kBusMs)) << "sendo did not exit";
        EXPECT_EQ(sendo->exitCode(), 0);
        EXPECT_EQ(storedRetries(), c.stored);
        EXPECT_EQ(readFile(sim.file(QStringLiteral("prompts.log"))),
                  QStringLiteral("提示\t您确定要退出程序吗？\tok\n").toUtf8());
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OptionsByKeyboard,
                         ::testing::Values(DesktopCase{"Xfwm", testkit::DesktopKind::Xfwm},
                                           DesktopCase{"Mutter", testkit::DesktopKind::Mutter}),
                         [](const ::testing::TestParamInfo<DesktopCase> &info) { return std::string(info.param.name); });

}  // namespace
