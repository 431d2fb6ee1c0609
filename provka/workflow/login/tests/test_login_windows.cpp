// The login window, the exam list and the server address window, driven
// offscreen with the mouse and keyboard against the academy simulator.
#include "provka/core/launch.h"
#include "provka/core/provka_settings.h"
#include "provka/workflow/login/logic/tests/testing/login_fixture.h"
#include "provka/workflow/login/login_window.h"
#include "testing/window_driver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace provka;
using namespace login_test;

namespace {

// Searches the window's whole widget tree by object name and type. A missing widget, or a null
// window, is recorded as a non-fatal failure carrying the name, and null is returned.
template <class W>
W *child(QWidget *window, const char *name)
{
    W *w = window ? window->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void click(QWidget *window, const char *name) { QTest::mouseClick(child<QWidget>(window, name), Qt::LeftButton); }

// Clicks 8 pixels from the left edge at half height, where the round indicator sits. A radio
// button reacts only within its indicator and text, so a click in the middle of a wide one could
// miss.
void clickRadio(QWidget *window, const char *name)
{
    auto *rb = child<QRadioButton>(window, name);
    QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(8, rb->height() / 2));
}

// Clears the edit first so that the text replaces the old content, then sends it key by key, as a
// user would type it.
void type(QWidget *window, const char *name, const QString &text)
{
    auto *edit = child<QLineEdit>(window, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

QList<bool> ticks(QTableWidget *table)
{
    QList<bool> out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << (table->item(row, 0)->checkState() == Qt::Checked);
    return out;
}

// Joins the simulator fixture with the window driver. The windows are modal and block the test
// body, so a test queues its steps with driver.when() before runLogin(), and they run from inside
// the window's own event loop.
class LoginWindows : public LoginFixture {
protected:
    WindowDriver driver;

    void SetUp() override
    {
        // Widgets need an application object, so it comes before anything else here. The driver is
        // constructed earlier, but it creates no timer until when() or watchdog() is called.
        ensureGuiApp();
        LoginFixture::SetUp();
        // One 30-second limit covers the whole test, including those that show the windows several
        // times in a loop.
        driver.watchdog(30000);
    }
    void TearDown() override
    {
        EXPECT_FALSE(driver.watchdogFired()) << "a window did not close by itself";
        // A step still pending means its window never showed, so the checks inside it did not run;
        // without this line such a test could pass.
        EXPECT_EQ(driver.pending(), QStringList{});
        LoginFixture::TearDown();
    }
    // Shows the login window modally; "exit" when the program was ended.
    QString runLogin()
    {
        // Blocks until the login window has closed; the queued steps run meanwhile. ProgramExit is
        // caught here so that the test can go on and examine the outcome.
        try {
            showLoginWindow(session);
        } catch (const ProgramExit &) {
            return "exit";
        }
        return "closed";
    }
    void fillLogin(QWidget *login, const QString &id, const QString &pw, bool formal)
    {
        clickRadio(login, formal ? "rb_zs" : "rb_mn");
        type(login, "Edit_UserName", id);
        type(login, "Edit_Pass", pw);
    }
};

}  // namespace

TEST_F(LoginWindows, LoginWindowFace)
{
    struct Case {
        QString fwqdz;
        QString label;
    };
    const Case cases[] = {{"", "default.invalid"}, {"10.1.1.1:8080", "10.1.1.1:8080"}};
    for (const Case &c : cases) {
        // Written before the window is created, since the label is checked as soon as the window
        // shows.
        writeConfig({}, c.fwqdz);
        driver.when("TFrm_Login", [&](QWidget *login) {
            EXPECT_EQ(login->size(), QSize(506, 313));
            EXPECT_TRUE(login->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_EQ(login->windowTitle(), "登录");
            EXPECT_EQ(child<QLabel>(login, "lbl_fwqdz")->text(), c.label);
            EXPECT_TRUE(child<QRadioButton>(login, "rb_zs")->isChecked());
            EXPECT_FALSE(child<QRadioButton>(login, "rb_mn")->isChecked());
            EXPECT_EQ(child<QRadioButton>(login, "rb_zs")->text(), "正式");
            EXPECT_EQ(child<QRadioButton>(login, "rb_mn")->text(), "模拟");
            EXPECT_EQ(child<QPushButton>(login, "btn_setdz")->text(), "设置");
            EXPECT_EQ(child<QPushButton>(login, "Btn_Login1")->text(), "登 录");
            EXPECT_EQ(child<QPushButton>(login, "btn2")->text(), "退 出");
            auto *pass = child<QLineEdit>(login, "Edit_Pass");
            EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
            // The echo mode says only that the text is masked; the mask character comes from the
            // style, which is asked on behalf of this very edit.
            EXPECT_EQ(pass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pass), int('*'));
            auto *img3 = child<QLabel>(login, "img3");
            EXPECT_EQ(img3->toolTip(), "退出");
            EXPECT_EQ(img3->cursor().shape(), Qt::PointingHandCursor);
            // Escape does not close a window that has no close box.
            QTest::keyClick(login, Qt::Key_Escape);
            EXPECT_TRUE(login->isVisible());
            QTest::mouseClick(img3, Qt::LeftButton);
        });
        // The counter lives as long as the test, so it is reset to let each pass expect exactly
        // one exit.
        exits = 0;
        EXPECT_EQ(runLogin(), "exit");
        EXPECT_EQ(exits, 1);
    }
    EXPECT_TRUE(calls().empty());
}

// Pins the order of the checks: address, then id, then password. The first case leaves all three
// empty and must produce the address message alone. The other cases show that a value of blanks
// counts as empty.
TEST_F(LoginWindows, ChecksInOrderBeforeAnythingIsSent)
{
    struct Case {
        const char *name;
        QString label, id, pw;
        QString message;
        QString focus;  // object name of the focused edit, if any
    };
    const Case cases[] = {
        {"empty label first", "", "", "", "请设置服务器地址！", ""},
        {"blank label", "   ", "110", "pw", "请设置服务器地址！", ""},
        {"blank id", "h", "  ", "", "请输入身份证号！", "Edit_UserName"},
        {"blank password", "h", "110", "   ", "请输入密码！", "Edit_Pass"},
    };
    // A refused login leaves the window open, so the whole table runs through a single showing of
    // it, and btn2 ends the program afterwards.
    driver.when("TFrm_Login", [&](QWidget *login) {
        for (const Case &c : cases) {
            // Drops the messages of the previous case, so that the comparison below proves exactly
            // one new message.
            forgetPrompts();
            child<QLabel>(login, "lbl_fwqdz")->setText(c.label);
            fillLogin(login, c.id, c.pw, true);
            // Focus starts on the edit that is not expected to get it, so the later check proves
            // that the refusal moved it. For "blank id" it goes on to Edit_Pass and must come back
            // to Edit_UserName; for "blank password" it stays on Edit_UserName and must move to
            // Edit_Pass.
            child<QLineEdit>(login, "Edit_UserName")->setFocus();
            if (c.focus == "Edit_UserName")
                child<QLineEdit>(login, "Edit_Pass")->setFocus();
            click(login, "Btn_Login1");
            EXPECT_EQ(prompts(), QStringList{"提示窗口\t" + c.message + "\tok"}) << c.name;
            EXPECT_TRUE(child<QPushButton>(login, "Btn_Login1")->isEnabled()) << c.name;
            if (!c.focus.isEmpty()) {
                // ASSERT returns from this lambda only. On failure btn2 is not clicked, and the
                // window stays until the watchdog rejects it.
                ASSERT_NE(login->focusWidget(), nullptr) << c.name;
                EXPECT_EQ(login->focusWidget()->objectName(), c.focus) << c.name;
            }
        }
        click(login, "btn2");
    });
    EXPECT_EQ(runLogin(), "exit");
    EXPECT_TRUE(calls().empty());
}

// Follows one login from a dead stored host, over the fallback address, through the exam list to
// the launch text, once for each row of the list.
TEST_F(LoginWindows, LoginThroughFallbackToExamListToLaunchText)
{
    // The stored host is down; the fallback address answers.
    writeConfig({host()}, deadHost());
    script(R"({"command":"clientLogin","reply":["INFO_2000","list","stu-9",
        "业务知识模拟考试_e1_0_0","岗位技能模拟考试（第二期）_e2_0_0_10.0.0.7:8080","无服务器_e3_0"]})");
    struct Case {
        int row;
        QString examId, host;
    };
    // Only e2 brings its own host. For e1 and e3 the expected host is the fallback address that
    // answered the login, not the dead one stored in the configuration.
    const Case cases[] = {{1, "e2", "10.0.0.7:8080"}, {0, "e1", host()}, {2, "e3", host()}};
    for (const Case &c : cases) {
        server.clearCalls();
        // The session outlives the passes, so a selection left by the previous row would otherwise
        // satisfy the checks below.
        session.state() = RunState{};
        driver.when("TFrm_Login", [&](QWidget *login) {
            fillLogin(login, " 110101 ", " pw ", false);
            if (c.row == 1)
                saveScreenshot(login, "login_window");
            click(login, "Btn_Login1");
        });
        driver.when("TFrm_kslb", [&](QWidget *list) {
            EXPECT_EQ(list->size(), QSize(744, 350));
            EXPECT_EQ(list->windowTitle(), "考试列表");
            EXPECT_EQ(child<QLabel>(list, "lbl_ts")->text(),
                      "(如果考试列表中没有您所要参加的模拟考试，请点击“考试报名”按钮报名)");
            EXPECT_EQ(child<QPushButton>(list, "Btn_qd")->text(), "进入考试");
            EXPECT_EQ(child<QPushButton>(list, "btn_bm")->text(), "考试报名");
            auto *grid = child<QTableWidget>(list, "dbdvgrd1");
            ASSERT_EQ(grid->rowCount(), 3);
            ASSERT_EQ(grid->columnCount(), 5);
            EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "模拟考试名称");
            EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "考试id");
            EXPECT_EQ(grid->columnWidth(0), 25);
            EXPECT_EQ(grid->columnWidth(1), 635);
            // The hidden columns still carry data: the id is read from column 2 and the host from
            // column 3 below.
            for (int col : {2, 3, 4})
                EXPECT_TRUE(grid->isColumnHidden(col)) << col;
            EXPECT_EQ(grid->item(1, 1)->text(), "岗位技能模拟考试（第二期）");
            EXPECT_EQ(grid->item(1, 2)->text(), "e2");
            EXPECT_EQ(grid->item(1, 3)->text(), "10.0.0.7:8080");
            EXPECT_EQ(grid->item(2, 3)->text(), "");
            EXPECT_EQ(ticks(grid), (QList<bool>{false, false, false}));
            // Ticking another row unticks the first one.
            const int other = (c.row + 1) % 3;
            // For row 2 the other row is (2 + 1) % 3 = 0, so row 0 is ticked first and must lose
            // its tick when row 2 gets one.
            clickTickBox(grid, other);
            EXPECT_EQ(ticks(grid)[other], true);
            clickTickBox(grid, c.row);
            QList<bool> want{false, false, false};
            want[c.row] = true;
            EXPECT_EQ(ticks(grid), want);
            EXPECT_EQ(grid->currentRow(), c.row);
            if (c.row == 1)
                saveScreenshot(list, "exam_list");
            click(list, "Btn_qd");
        });
        EXPECT_EQ(runLogin(), "closed");
        const RunState &s = session.state();
        EXPECT_TRUE(s.examSelected);
        EXPECT_EQ(s.launchText, "Provka://stu-9|shengji|" + c.examId + "|" + c.host + "/");
        EXPECT_EQ(s.serverHost, c.host);
        // Splitting the text must give back the four fields without the scheme and the closing
        // slash.
        EXPECT_EQ(splitLaunchText(s.launchText), (QStringList{"stu-9", "shengji", c.examId, c.host}));
        // The dead host has no simulator behind it, so one login shows up as one recorded call,
        // made to the fallback.
        ASSERT_EQ(calls().size(), 1u);
        // The login call carries the id and password with their surrounding blanks, exactly as
        // typed.
        EXPECT_EQ(args(calls()[0]), (QStringList{"1.0.0.28", "1", " 110101 ", " pw "}));
        EXPECT_TRUE(prompts().isEmpty());
        EXPECT_EQ(exits, 0);
    }
}

// The list must refuse a missing tick and an exam without an id, stay open after both, and on
// closing hand back a login window that still works.
TEST_F(LoginWindows, ExamListRefusalsAndClosingItKeepTheLoginUsable)
{
    // In the second entry nothing stands between the two underscores after the name, so its id is
    // empty, while its host is 9.9.9.9.
    script(R"({"command":"clientLogin","reply":["INFO_2000","list","stu-1","正式一_f1_0_0","无编号__0_0_9.9.9.9"]})");
    int listShown = 0;
    // Kept as a named lambda and queued further down. It captures locals by reference, which is
    // fine because runLogin() returns before they go out of scope.
    const auto driveList = [&](QWidget *list) {
        ++listShown;
        EXPECT_EQ(child<QTableWidget>(list, "dbdvgrd1")->horizontalHeaderItem(1)->text(), "正式考试名称");
        forgetPrompts();
        click(list, "Btn_qd");
        EXPECT_EQ(prompts(), QStringList{"提示窗口\t请选择考试！\tok"});
        EXPECT_TRUE(list->isVisible());
        EXPECT_TRUE(child<QPushButton>(list, "Btn_qd")->isEnabled());
        clickTickBox(child<QTableWidget>(list, "dbdvgrd1"), 1);
        forgetPrompts();
        click(list, "Btn_qd");
        EXPECT_EQ(prompts(), QStringList{"提示窗口\t考试号为空,获取失败！\tok"});
        EXPECT_TRUE(list->isVisible());
        EXPECT_FALSE(session.state().examSelected);
        list->close();  // the close box
    };
    driver.when("TFrm_Login", [&](QWidget *login) {
        fillLogin(login, "110", "pw", true);
        // The exam list opens in a nested modal loop during this click, so the click returns only
        // after driveList has closed the list. That is why the next lines can check the state
        // after it.
        click(login, "Btn_Login1");
        // Back in the login window after the list was closed.
        EXPECT_EQ(listShown, 1);
        EXPECT_TRUE(child<QPushButton>(login, "Btn_Login1")->isEnabled());
        // The ticked row's host was taken before the refusal.
        EXPECT_EQ(child<QLabel>(login, "lbl_fwqdz")->text(), "9.9.9.9");
        EXPECT_TRUE(login->isVisible());
        click(login, "btn2");
    });
    driver.when("TFrm_kslb", driveList);
    EXPECT_EQ(runLogin(), "exit");
    EXPECT_FALSE(session.state().examSelected);
    EXPECT_EQ(exits, 1);
}

// Signing up fetches an address from the service, opens it and closes the list without selecting
// an exam, so the login window is in front again.
TEST_F(LoginWindows, SignUpOpensTheAddressAndClosesTheList)
{
    script(R"({"command":"clientLogin","reply":["INFO_2000","list","stu-1","正式一_f1_0_0"]},
              {"command":"queryBmdz","reply":["INFO_2000","http://127.0.0.1:1/bm.jsp?id=1"]})");
    driver.when("TFrm_Login", [&](QWidget *login) {
        fillLogin(login, " 110 ", " pw ", true);
        click(login, "Btn_Login1");
        EXPECT_TRUE(child<QPushButton>(login, "Btn_Login1")->isEnabled());
        EXPECT_EQ(visibleWindow("TFrm_kslb"), nullptr);
        QTest::mouseClick(child<QLabel>(login, "img3"), Qt::LeftButton);
    });
    driver.when("TFrm_kslb", [&](QWidget *list) { click(list, "btn_bm"); });
    EXPECT_EQ(runLogin(), "exit");
    EXPECT_EQ(opened(), QStringList{"http://127.0.0.1:1/bm.jsp?id=1"});
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].command, "queryBmdz");
    // Unlike the login call, the sign-up query sends trimmed values: " 110 " arrives as "110" and
    // " pw " as "pw".
    EXPECT_EQ(args(calls()[1]), (QStringList{"110", "pw", "1"}));
    EXPECT_FALSE(session.state().examSelected);
}

// Only the part after the bar reaches the user, under the title "提示". The step does not close the
// window, so the exit must follow from the error itself.
TEST_F(LoginWindows, ServerErrorEndsTheProgramWithItsText)
{
    script(R"({"command":"clientLogin","reply":["ERROR_0100|用户不存在"]})");
    driver.when("TFrm_Login", [&](QWidget *login) {
        fillLogin(login, "110", "pw", true);
        click(login, "Btn_Login1");
    });
    EXPECT_EQ(runLogin(), "exit");
    EXPECT_EQ(prompts(), QStringList{"提示\t用户不存在\tok"});
    EXPECT_EQ(exits, 1);
}

// Stores a custom host and then returns to the default, checking after each change both the login
// label and the stored setting.
TEST_F(LoginWindows, ServerAddressWindowWritesAndClearsTheHost)
{
    writeConfig({});
    int shown = 0;
    const auto chooseCustom = [&](QWidget *w) {
        ++shown;
        EXPECT_EQ(w->size(), QSize(400, 211));
        EXPECT_EQ(w->windowTitle(), "默认考试服务器设置");
        EXPECT_EQ(child<QLabel>(w, "lbl_mrfwq")->text(), "default.invalid");
        EXPECT_TRUE(child<QRadioButton>(w, "rb11")->isChecked());
        EXPECT_EQ(child<QPushButton>(w, "btn_qd")->text(), "确 定");
        clickRadio(w, "rb22");
        type(w, "edt_fwq", "   ");
        forgetPrompts();
        click(w, "btn_qd");
        EXPECT_EQ(prompts(), QStringList{"提示窗口\t请输入服务器地址！\tok"});
        EXPECT_TRUE(w->isVisible());
        // The refused blank address must not have reached the configuration.
        EXPECT_EQ(ProvkaSettings::serverHostSetting(), "");
        type(w, "edt_fwq", "10.9.8.7:8080");
        click(w, "btn_qd");
        EXPECT_FALSE(w->isVisible());
    };
    const auto chooseDefault = [&](QWidget *w) {
        ++shown;
        // The second showing must start from what the first one stored: the custom choice, with
        // its address filled in.
        EXPECT_TRUE(child<QRadioButton>(w, "rb22")->isChecked());
        EXPECT_EQ(child<QLineEdit>(w, "edt_fwq")->text(), "10.9.8.7:8080");
        saveScreenshot(w, "server_address");
        // Going back to the default empties the stored host, and the login label then shows
        // DefaultHost again.
        clickRadio(w, "rb11");
        click(w, "btn_qd");
    };
    driver.when("TFrm_Login", [&](QWidget *login) {
        // The two steps wait for the same window name, so they are queued one at a time. Queued
        // together, both would fire on the first showing.
        driver.when("TFrm_setfwqdz", chooseCustom);
        click(login, "btn_setdz");
        EXPECT_EQ(child<QLabel>(login, "lbl_fwqdz")->text(), "10.9.8.7:8080");
        EXPECT_EQ(ProvkaSettings::serverHostSetting(), "10.9.8.7:8080");
        driver.when("TFrm_setfwqdz", chooseDefault);
        click(login, "btn_setdz");
        EXPECT_EQ(child<QLabel>(login, "lbl_fwqdz")->text(), "default.invalid");
        EXPECT_EQ(ProvkaSettings::serverHostSetting(), "");
        click(login, "btn2");
    });
    EXPECT_EQ(runLogin(), "exit");
    EXPECT_EQ(shown, 2);
}
