// The rensa program as a screen-reader user meets it, on a test desktop
// with the desktop's accessibility bus: a newer signed build on the
// simulator's update site, the wizard gone through from its first page to
// its last by key presses alone (Tab, Space, Enter), and on every page
// each showing control named, every control that takes the focus reached
// by Tab, and the focus where the next key press expects it - all read
// through the bus, as a screen reader reads it.
#include "testing/wizard_fixture.h"

#include "rensa/gui/rensa_texts.h"
#include "testkit/accessibility_bus.h"
#include "testkit/desktop_input.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"
#include "testkit/waits.h"

#include <QProcess>

#include <algorithm>

using namespace rensa::testing;
using namespace rensa::texts;

namespace {

constexpr int kBusMs = 60000;

struct DesktopCase
{
    const char *name;
    testkit::DesktopKind kind;
};

void PrintTo(const DesktopCase &c, std::ostream *os) { *os << c.name; }

// One page of the wizard: a text only it shows, the control that has the
// focus when it is ready for the next key, and the keys that go on from
// there.
struct PageCase
{
    const char *what;
    QString shows;
    QString focused;  // accessible name (mnemonic markers dropped)
    QStringList keys;
    // Tab once from the focused control: where the focus lands (empty: not tried).
    QString afterTab;
};

using testkit::BusObject;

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

std::string describeAll(const std::vector<BusObject> &objects)
{
    QStringList lines;
    for (const BusObject &o : objects)
        lines << o.describe();
    return lines.join(QLatin1Char('\n')).toStdString();
}

class WizardByKeyboard : public Wizard, public ::testing::WithParamInterface<DesktopCase>
{
};

TEST_P(WizardByKeyboard, FirstToLastPageWithKeysAloneEveryControlNamed)
{
    const QStringList missing = testkit::TestDesktop::missing(GetParam().kind) + testkit::AccessibilityBus::missing();
    ASSERT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString() << " needed (scripts/install-deps.sh)";
    testkit::TestDesktop desktop(GetParam().kind);
    ASSERT_TRUE(desktop.start()) << desktop.errorString().toStdString();
    testkit::AccessibilityBus a11y(desktop);
    ASSERT_TRUE(a11y.start()) << a11y.errorString().toStdString();
    testkit::DesktopInput input(desktop);

    const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()}};
    serve(packages, manifestXml(packages));
    setSetting(QStringLiteral("UpdateUrl"), QString::fromStdString(m_server.addresses().httpBase() + "/Update"));
    setSetting(QStringLiteral("MainWindowTitle"), QStringLiteral("no such window"));

    testkit::ProcessGuard guard;
    // The program on the desktop's X11 (Xwayland under mutter), where key
    // presses can be given to it.
    QProcess *rensa = guard.start(QStringLiteral(SUITE_BIN_DIR "/rensa"), {"/pid:Tavlo", "/vid:2.5.0"},
                                  a11y.environment(desktop.environment(QProcessEnvironment::systemEnvironment(),
                                                                       testkit::QtPlatform::Xcb)));
    ASSERT_NE(rensa, nullptr);
    testkit::XWindow window;
    ASSERT_TRUE(input.waitForWindow(QStringLiteral("^在线升级$"), kBusMs, &window)) << "the wizard never showed";
    const qint64 pid = rensa->processId();
    std::vector<BusObject> seen;
    // The focus on the control named `name`, as the bus tells it now.
    auto focusOn = [&](const QString &name) {
        return a11y.waitForObjects(pid, [&](const std::vector<BusObject> &all) { return focusedName(all) == name; }, kBusMs, &seen);
    };

    const QString next = QStringLiteral("下一步(N) >");
    const PageCase pages[] = {
        // Enter is the step forward (on Xfce's and GNOME's themes Enter on
        // a focused button presses that one, so it is pressed from there).
        {"start", kWelcome, next, {"Return"}, kCancelButton},
        // The newer build has arrived: Space on the focused button installs it.
        {"download", kDownloadList, kStartInstallButton, {"space"}, kCancelButton},
        {"complete", kCompleteSuccess, kFinishButton, {"Return"}, QString()},
    };
    for (const PageCase &page : pages) {
        SCOPED_TRACE(page.what);
        ASSERT_TRUE(a11y.waitForObjects(pid, [&](const std::vector<BusObject> &all) { return shows(all, page.shows); }, kBusMs, &seen))
            << "the page never showed; showing:\n" << describeAll(seen) << "\nthe wizard "
            << (rensa->waitForFinished(100) ? "ended with " + std::to_string(rensa->exitCode()) : "runs")
            << "; asked:\n" << promptLogText().toStdString();
        ASSERT_TRUE(focusOn(page.focused)) << "the focus is on " << focusedName(seen).toStdString();

        // Every control a screen reader meets on the page says what it is.
        int controls = 0;
        for (const BusObject &o : seen) {
            if (!testkit::isControl(o))
                continue;
            ++controls;
            EXPECT_FALSE(o.name.trimmed().isEmpty()) << "unnamed: " << o.describe().toStdString();
        }
        EXPECT_GE(controls, 2) << describeAll(seen);

        if (!page.afterTab.isEmpty()) {
            ASSERT_TRUE(input.pressKeys(window, {"Tab"}));
            EXPECT_TRUE(focusOn(page.afterTab)) << "Tab went to " << focusedName(seen).toStdString();
            ASSERT_TRUE(input.pressKeys(window, {"shift+Tab"}));
            ASSERT_TRUE(focusOn(page.focused)) << "Shift+Tab went to " << focusedName(seen).toStdString();
        }
        ASSERT_TRUE(input.pressKeys(window, page.keys));
    }

    // The last Enter finished the wizard: the package ran, the program ended well.
    ASSERT_TRUE(rensa->state() == QProcess::NotRunning || rensa->waitForFinished(kBusMs)) << "the wizard did not end";
    EXPECT_EQ(rensa->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(rensa->exitCode(), 0);
    EXPECT_EQ(recordLines(), QStringList{"one "});
    EXPECT_EQ(promptLogText(), QString());
}

INSTANTIATE_TEST_SUITE_P(Desktops, WizardByKeyboard,
                         ::testing::Values(DesktopCase{"Xfwm", testkit::DesktopKind::Xfwm},
                                           DesktopCase{"Mutter", testkit::DesktopKind::Mutter}),
                         [](const ::testing::TestParamInfo<DesktopCase> &info) { return std::string(info.param.name); });

}  // namespace
