// The main window: the first tab titled "正在加载..." until its page names
// itself, the pop-up placeholder that loads nothing, and windows a page
// opens becoming tabs. Screenshots go to <build>/screenshots/tavlo/.
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/gui/main_frame.h"
#include "tavlo/gui/tavlo_view.h"
#include "tavlo/testing/engine_test_env.h"

#include <QDir>
#include <QTabWidget>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

const char kPage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>在线学习</title></head>
<body style="font-size:32px"><p>学习中心</p><button id="open" onclick="window.open('/learning/second.html')">open</button>
</body></html>)HTML";

class MainFrame : public ::testing::Test
{
protected:
    static inline TavloSettings *s_settings = nullptr;
    static inline bridge::PageBridge *s_bridge = nullptr;
    static inline QWebEngineProfile *s_profile = nullptr;

    static void SetUpTestSuite()
    {
        EngineTestEnv &env = EngineTestEnv::instance();
        ensureEngineApp();
        env.serve("/learning/titled.html", kPage);
        env.serve("/learning/second.html", "<!doctype html><meta charset=\"utf-8\"><title>第二页</title>");
        s_settings = new TavloSettings;
        bridge::BridgeServices services;
        services.settings = s_settings;
        s_bridge = new bridge::PageBridge(services);
        s_profile = engine::createTavloProfile(s_bridge, nullptr);
    }
};

TEST_F(MainFrame, FirstTabIsTitledByItsPageAndPagesOpenTabs)
{
    gui::CMainFrame frame(s_profile, LaunchPlaces{});
    frame.resize(800, 500);
    frame.show();
    gui::CTavloView *first = frame.addTab(EngineTestEnv::https(kTrustedHost, "/learning/titled.html").toString());
    EXPECT_EQ(frame.tabs()->tabText(0), QString::fromUtf8(gui::kLoadingTitle));
    ASSERT_TRUE(waitFor([&] { return frame.tabs()->tabText(0) == QStringLiteral("在线学习"); }));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("在线学习"));

    // A window the page opens becomes the current tab.
    runScript(first->page(), "document.getElementById('open').click(); 1");
    ASSERT_TRUE(waitFor([&] { return frame.tabs()->count() == 2 && frame.tabs()->tabText(1) == QStringLiteral("第二页"); }));
    EXPECT_EQ(frame.tabs()->currentIndex(), 1);
    frame.tabs()->setCurrentIndex(0);
    waitFor([] { return false; }, 300);
    const QString folder = QStringLiteral(SUITE_BIN_DIR "/../screenshots/tavlo");
    QDir().mkpath(folder);
    EXPECT_TRUE(frame.grab().save(folder + "/main_frame.png"));
}

TEST_F(MainFrame, PopupPlaceholderLoadsNothing)
{
    gui::CMainFrame frame(s_profile, LaunchPlaces{});
    gui::CTavloView *view = frame.addTab(QStringLiteral("ABOUT:attach"));
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(view->url().isEmpty());
    EXPECT_EQ(frame.tabs()->tabText(0), QString::fromUtf8(gui::kLoadingTitle));
}

}  // namespace
