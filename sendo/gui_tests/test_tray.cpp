// The notification-area icon under a real X server (the test kit's bare X): without a
// notification area the window minimises instead of vanishing; with one (the
// stand-alone tray program trayer) the close box hides the window behind the
// icon, a double click and the menu's "打开" bring it back, the menu opens
// on a right click.
#include "common/prompt.h"
#include "sendo/components/component_loader.h"
#include "sendo/gui/sendo_dialog.h"
#include "sendo_testing.h"
#include "testing/gui_app.h"
#include "testkit/desktop_input.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace sendo::testing;

class Tray : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("trayer").isEmpty()) << "trayer is needed (scripts/install-deps.sh)";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is needed";
        testkit::TestDesktop::Options options;
        options.screen = QSize(800, 600);
        s_desktop = new testkit::TestDesktop(testkit::DesktopKind::BareX, options);
        ASSERT_TRUE(s_desktop->start()) << s_desktop->errorString().toStdString();
        qputenv("DISPLAY", s_desktop->display().toLocal8Bit());
        s_library = startWindowTests("sendo_tray_test", "xcb");
        ASSERT_NE(s_library, nullptr);
        s_processes = new testkit::ProcessGuard;
    }
    static void TearDownTestSuite()
    {
        delete s_processes;  // trayer
        delete qApp;
        delete s_desktop;
    }
    void SetUp() override
    {
        m_sim = std::make_unique<SimHarness>();
        suite::setPromptBackend([this](const suite::PromptRequest &r) {
            m_questions << r.text;
            return r.buttons == suite::PromptButtons::Ok ? suite::PromptAnswer::Ok : suite::PromptAnswer::Cancel;
        });
        m_window = std::make_unique<CSendoDialog>(s_library);
        m_window->show();
        ASSERT_TRUE(waitFor([&] { return m_window->isVisible() && m_window->windowHandle()->isExposed(); }, 30000));
    }
    void TearDown() override
    {
        m_window.reset();
        suite::setPromptBackend({});
        m_sim.reset();
    }
    // A click of `button` (`count` times) on the notification area's icon,
    // through the X server as a user gives it.
    static bool clickIcon(const QRect &icon, int button, int count = 1)
    {
        const QPoint centre = icon.center();
        return testkit::DesktopInput(*s_desktop)
                   .xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click",
                             "--repeat", QString::number(count), "--delay", "80", QString::number(button)}) == 0;
    }

    static inline testkit::TestDesktop *s_desktop = nullptr;
    static inline testkit::ProcessGuard *s_processes = nullptr;
    static inline qrres::ComponentLibrary *s_library = nullptr;
    std::unique_ptr<SimHarness> m_sim;
    std::unique_ptr<CSendoDialog> m_window;
    QStringList m_questions;
};

// Runs first: no notification area yet.
TEST_F(Tray, A_WithoutANotificationAreaTheWindowMinimises)
{
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    m_window->close();
    ASSERT_TRUE(waitFor([&] { return m_window->isMinimized(); }, 30000));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->trayShown());
    m_window->restoreFromTray();
    ASSERT_TRUE(waitFor([&] { return !m_window->isMinimized(); }, 30000));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return m_window->isMinimized(); }, 30000));
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(Tray, B_WithANotificationAreaTheIconHidesAndRestores)
{
    ASSERT_NE(s_processes->start("trayer",
                                 {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                                  "--heighttype", "pixel", "--height", "28", "--SetDockType", "true"},
                                 QProcessEnvironment::systemEnvironment()),
              nullptr);
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) << "no notification area";

    m_window->close();  // the close box
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_window->trayShown());
    EXPECT_TRUE(m_window->trayIcon()->isVisible());
    EXPECT_EQ(m_window->trayIcon()->toolTip(), "Sendo");
    const QMenu *menu = m_window->trayMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("打开"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("设置"));
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("退出"));

    // A double click on the icon in the notification area (again when it
    // came before the icon had its place there).
    for (int attempt = 0; attempt < 5 && !m_window->isVisible(); ++attempt) {
        ASSERT_TRUE(waitFor([&] { return m_window->trayIcon()->geometry().isValid(); }, 30000));
        ASSERT_TRUE(clickIcon(m_window->trayIcon()->geometry(), 1, 2));
        waitFor([&] { return m_window->isVisible(); }, 5000);
    }
    ASSERT_TRUE(waitFor([&] { return m_window->isVisible(); }, 30000)) << "the double click did not restore the window";
    EXPECT_FALSE(m_window->trayShown());
    EXPECT_FALSE(m_window->trayIcon()->isVisible());

    // Escape hides it again; a right click opens the menu; "打开" restores.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !m_window->isVisible(); }, 30000));
    for (int attempt = 0; attempt < 5 && !m_window->trayMenu()->isVisible(); ++attempt) {
        ASSERT_TRUE(waitFor([&] { return m_window->trayIcon()->geometry().isValid(); }, 30000));
        ASSERT_TRUE(clickIcon(m_window->trayIcon()->geometry(), 3));
        waitFor([&] { return m_window->trayMenu()->isVisible(); }, 5000);
    }
    ASSERT_TRUE(waitFor([&] { return m_window->trayMenu()->isVisible(); }, 30000)) << "no menu on the right click";
    m_window->trayMenu()->actions()[0]->trigger();
    m_window->trayMenu()->hide();
    ASSERT_TRUE(waitFor([&] { return m_window->isVisible(); }, 30000));
    EXPECT_FALSE(m_window->trayShown());

    // "退出" from the menu asks first; Cancel keeps the program.
    m_window->hideToTray();
    m_window->trayMenu()->actions()[2]->trigger();
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("您确定要退出程序吗？")});
    EXPECT_TRUE(m_window->trayShown());
    m_window->restoreFromTray();
}

}  // namespace
