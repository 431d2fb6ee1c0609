// The focus notification on a real X server (the kit's bare desktop): the
// window gets the input focus from X, a real click on a text field reports
// an editable field, a click on a button reports none.
#include "tavlo/engine/tavlo_page.h"
#include "tavlo/testing/bridged_profile.h"
#include "tavlo/testing/engine_test_env.h"
#include "tavlo/testing/own_x_server.h"
#include "testkit/desktop_input.h"

#include <QSignalSpy>
#include <QTest>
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
    static void SetUpTestSuite()
    {
        QString error;
        ASSERT_NE(ownXServer(&error), nullptr) << error.toStdString();
        EngineTestEnv::instance().serve("/learning/focus.html", kPage);
        ensureEngineApp();
    }
};

TEST_F(FocusOnX11, ClicksIntoAFieldAndOutOfItAreReported)
{
    BridgedProfile profile;
    engine::TavloPage page(profile.profile(), LaunchPlaces{});
    QWebEngineView view;
    view.setPage(&page);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    ASSERT_TRUE(loadAndWait(&page, EngineTestEnv::http(kOtherHost, "/learning/focus.html")));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(waitForFirstPaint(&page)) << "the page was never painted";
    QSignalSpy spy(&page, &engine::TavloPage::focusedNodeChanged);

    // Real clicks from the X server into the engine's widget.
    const testkit::DesktopInput input(*ownXServer());
    auto click = [&](const QPoint &at) {
        const QPoint global = view.mapToGlobal(at);
        return input.xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()),
                              "click", "1"}) == 0;
    };
    ASSERT_TRUE(click(QPoint(60, 30)));
    ASSERT_TRUE(waitFor([&] { return spy.count() >= 1; })) << "no report after clicking the field";
    EXPECT_TRUE(spy.last().at(0).toBool());
    EXPECT_EQ(runScript(&page, "document.activeElement.id").toString(), "field");
    ASSERT_TRUE(click(QPoint(60, 120)));
    ASSERT_TRUE(waitFor([&] { return spy.count() >= 2; })) << "no report after clicking the button";
    EXPECT_FALSE(spy.last().at(0).toBool());
    view.setPage(nullptr);
}

}  // namespace
