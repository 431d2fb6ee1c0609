// The notification-area icon under a real X server (Xvfb): without a
// notification area the window minimises instead of vanishing; with one (the
// stand-alone tray program trayer) the close box hides the window behind the
// icon, a double click and the menu's "打开" bring it back, the menu opens
// on a right click.
#include "common/prompt.h"
#include "sendo/components/component_loader.h"
#include "sendo/gui/sendo_dialog.h"
#include "sendo_testing.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace sendo::testing;

class Tray : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is needed (scripts/install-deps.sh)";
        ASSERT_FALSE(QStandardPaths::findExecutable("trayer").isEmpty()) << "trayer is needed (scripts/install-deps.sh)";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is needed";
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        s_xvfb = new QProcess;
        s_xvfb->setChildProcessModifier([w = fds[1]] { ::dup2(w, 3); });
        s_xvfb->start("Xvfb", {"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        qputenv("DISPLAY", ":" + number);
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "sendo_tray_test";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        s_library = new qrres::ComponentLibrary;
        ASSERT_TRUE(s_library->load());
        s_library->initGuidModule(nullptr, 0);
    }
    static void TearDownTestSuite()
    {
        if (s_trayer) {
            s_trayer->terminate();
            s_trayer->waitForFinished(5000);
            delete s_trayer;
        }
        delete qApp;
        s_xvfb->terminate();
        s_xvfb->waitForFinished(5000);
        delete s_xvfb;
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
        ASSERT_TRUE(waitFor([&] { return m_window->isVisible() && m_window->windowHandle()->isExposed(); }, 10000));
    }
    void TearDown() override
    {
        m_window.reset();
        suite::setPromptBackend({});
        m_sim.reset();
    }
    static void xdotool(const QStringList &args)
    {
        QProcess p;
        p.start("xdotool", args);
        p.waitForFinished(10000);
    }

    static QProcess *s_xvfb;
    static QProcess *s_trayer;
    static qrres::ComponentLibrary *s_library;
    std::unique_ptr<SimHarness> m_sim;
    std::unique_ptr<CSendoDialog> m_window;
    QStringList m_questions;
};
QProcess *Tray::s_xvfb = nullptr;
QProcess *Tray::s_trayer = nullptr;
qrres::ComponentLibrary *Tray::s_library = nullptr;

// Runs first: no notification area yet.
TEST_F(Tray, A_WithoutANotificationAreaTheWindowMinimises)
{
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    m_window->close();
    ASSERT_TRUE(waitFor([&] { return m_window->isMinimized(); }, 5000));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->trayShown());
    m_window->restoreFromTray();
    ASSERT_TRUE(waitFor([&] { return !m_window->isMinimized(); }, 5000));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return m_window->isMinimized(); }, 5000));
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(Tray, B_WithANotificationAreaTheIconHidesAndRestores)
{
    s_trayer = new QProcess;
    s_trayer->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                               "--heighttype", "pixel", "--height", "28", "--SetDockType", "true"});
    ASSERT_TRUE(s_trayer->waitForStarted(10000));
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 15000)) << "no notification area";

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

    // A double click on the icon in the notification area.
    ASSERT_TRUE(waitFor([&] { return m_window->trayIcon()->geometry().isValid(); }, 10000));
    waitFor([] { return false; }, 1000);  // the icon settles in the notification area
    QPoint centre = m_window->trayIcon()->geometry().center();
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(waitFor([&] { return m_window->isVisible(); }, 10000)) << "the double click did not restore the window";
    EXPECT_FALSE(m_window->trayShown());
    EXPECT_FALSE(m_window->trayIcon()->isVisible());

    // Escape hides it again; a right click opens the menu; "打开" restores.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !m_window->isVisible(); }, 5000));
    ASSERT_TRUE(waitFor([&] { return m_window->trayIcon()->geometry().isValid(); }, 10000));
    waitFor([] { return false; }, 1000);
    centre = m_window->trayIcon()->geometry().center();
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
    xdotool({"click", "3"});
    ASSERT_TRUE(waitFor([&] { return m_window->trayMenu()->isVisible(); }, 10000)) << "no menu on the right click";
    m_window->trayMenu()->actions()[0]->trigger();
    m_window->trayMenu()->hide();
    ASSERT_TRUE(waitFor([&] { return m_window->isVisible(); }, 5000));
    EXPECT_FALSE(m_window->trayShown());

    // "退出" from the menu asks first; Cancel keeps the program.
    m_window->hideToTray();
    m_window->trayMenu()->actions()[2]->trigger();
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("您确定要退出程序吗？")});
    EXPECT_TRUE(m_window->trayShown());
    m_window->restoreFromTray();
}

}  // namespace
