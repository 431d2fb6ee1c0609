// The focus notification on a real X server (Xvfb): the window gets the
// input focus from X, a click on a text field reports an editable field,
// a click on a button reports none.
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/engine/tavlo_page.h"
#include "tavlo/testing/engine_test_env.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::testing;

namespace {

const char kPage[] = R"HTML(<!doctype html><html><head><title>focus</title></head><body style="margin:0">
<input id="field" type="text" style="position:absolute;left:10px;top:10px;width:200px;height:40px">
<button id="button" style="position:absolute;left:10px;top:100px;width:200px;height:40px">b</button>
</body></html>)HTML";

class FocusOnX11 : public ::testing::Test
{
protected:
    static inline std::unique_ptr<QProcess> s_xvfb;
    static inline QString s_display;

    static void SetUpTestSuite()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "needs Xvfb (scripts/install-deps.sh)";
        s_xvfb = std::make_unique<QProcess>();
        s_xvfb->start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        ASSERT_TRUE(s_xvfb->waitForStarted(10000));
        for (int i = 0; i < 100 && !s_xvfb->canReadLine(); ++i)
            s_xvfb->waitForReadyRead(100);
        s_display = ":" + QString::fromLatin1(s_xvfb->readLine()).trimmed();
        ASSERT_NE(s_display, ":");
        qputenv("DISPLAY", s_display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        EngineTestEnv::instance().serve("/learning/focus.html", kPage);
        ensureEngineApp();
    }
};

TEST_F(FocusOnX11, ClicksIntoAFieldAndOutOfItAreReported)
{
    TavloSettings settings;
    bridge::BridgeServices services;
    services.settings = &settings;
    bridge::PageBridge bridge(services);
    QWebEngineProfile *profile = engine::createTavloProfile(&bridge, nullptr);
    {
        engine::TavloPage page(profile, LaunchPlaces{});
        QWebEngineView view;
        view.setPage(&page);
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        ASSERT_TRUE(loadAndWait(&page, EngineTestEnv::http(kOtherHost, "/learning/focus.html")));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        QSignalSpy spy(&page, &engine::TavloPage::focusedNodeChanged);

        // Real input events to the engine's widget.
        QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(60, 30));
        ASSERT_TRUE(waitFor([&] { return spy.count() >= 1; })) << "no report after clicking the field";
        EXPECT_TRUE(spy.last().at(0).toBool());
        EXPECT_EQ(runScript(&page, "document.activeElement.id").toString(), "field");
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(60, 120));
        ASSERT_TRUE(waitFor([&] { return spy.count() >= 2; })) << "no report after clicking the button";
        EXPECT_FALSE(spy.last().at(0).toBool());
        view.setPage(nullptr);
    }
    delete profile;
}

}  // namespace
