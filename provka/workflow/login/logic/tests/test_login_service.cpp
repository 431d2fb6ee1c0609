// The login and the sign-up against the academy simulator: the reply
// branches, the fallback addresses and what is sent.
#include "provka/workflow/login/logic/exam_signup.h"
#include "provka/workflow/login/logic/login_flow.h"
#include "testing/login_fixture.h"

using namespace provka;
using namespace provka::login;
using namespace login_test;

namespace {

struct Outcome {
    QString step;  // "stay", "list", "close", "raise <type>:<info>", "exit"
};

// The switch has no default, so a compiler can warn when a new LoginStep is not handled. The
// return after it covers values outside the enum.
QString stepName(LoginStep s)
{
    switch (s) {
    case LoginStep::StayInWindow: return "stay";
    case LoginStep::ShowExamList: return "list";
    case LoginStep::CloseWindow: return "close";
    }
    return "?";
}

// Reduces each login or sign-up to one short text, so that a table can compare returned steps,
// exceptions and a program end in the same way.
class LoginService : public LoginFixture {
protected:
    // The hosts passed to the callback, in order. It stays empty when the first host answers,
    // because only fallback hosts are announced.
    QStringList shownHosts;

    QString login(const LoginForm &form)
    {
        return provka::testing::outcomeOf(
            [&] { return stepName(submitLogin(session, form, [this](const QString &h) { shownHosts << h; })); },
            "raise ");
    }
    // Sets exactly one of the two nature flags, so the form would pass checkLoginForm(), which
    // submitLogin() does not call itself.
    LoginForm form(bool formal = true) const { return {host(), formal, !formal, "110101", "secret"}; }

    QString signUpWith(bool formal, const QString &id, const QString &pw)
    {
        return provka::testing::outcomeOf(
            [&] { return QString(signUp(session, formal, id, pw) == SignUpStep::CloseList ? "close" : "stay"); },
            "raise ");
    }
};

}  // namespace

// The table runs from raw replies to outcomes, so it covers the mapping to codes as well as the
// branches. None of these replies is a "list", so launchText must stay empty throughout, although
// all cases share one session.
TEST_F(LoginService, ReplyBranches)
{
    struct Case {
        const char *name;
        QString reply;  // the scripted step of "clientLogin"
        QString outcome;
        QStringList prompts;
        QStringList opened;
    };
    const Case cases[] = {
        {"nobanben", R"(["INFO_2000","nobanben","版本信息不存在！"])", "stay", {"提示窗口\t版本信息不存在！\tok"}, {}},
        {"no", R"(["INFO_2000","no","身份证号或密码错误！"])", "stay", {"提示窗口\t身份证号或密码错误！\tok"}, {}},
        {"other word", R"(["INFO_2000","locked","账号已锁定"])", "stay", {"提示窗口\t账号已锁定\tok"}, {}},
        {"lowerbanben", R"(["INFO_2000","lowerbanben","请下载新版本","dl/new.jsp"])", "exit",
         {"提示窗口\t请下载新版本\tok"}, {"http://HOST/dl/new.jsp"}},
        {"INFO_1000 closes", R"(["INFO_1000|x"])", "close", {}, {}},
        {"server error", R"(["ERROR_0100|用户不存在"])", "raise -1:ERROR_0100|用户不存在", {}, {}},
        {"plain reply", R"(["DERROR_9|其他"])", "raise 0:DERROR_9|其他", {}, {}},
        {"empty reply", R"({"fault":"empty"})", "raise -2:" + derror::k0005, {}, {}},
    };
    for (const Case &c : cases) {
        // The message log, the opened addresses and the exit count outlast a case, so all three
        // are reset before the next one.
        forgetPrompts();
        QFile::remove(dir.filePath("opened"));
        exits = 0;
        script(QStringLiteral(R"({"command":"clientLogin","replies":[%1]})").arg(c.reply));
        EXPECT_EQ(login(form()), c.outcome) << c.name;
        EXPECT_EQ(prompts(), c.prompts) << c.name;
        QStringList wantOpened = c.opened;
        // The simulator's address is known only at run time, so the table writes HOST and the real
        // address is put in here.
        wantOpened.replaceInStrings("HOST", host());
        EXPECT_EQ(c.opened.isEmpty() ? QStringList{} : opened(), wantOpened) << c.name;
        EXPECT_EQ(exits, c.outcome == "exit" ? 1 : 0) << c.name;
        EXPECT_EQ(session.state().launchText, "") << c.name;
    }
}

// The form has blanks around all three texts to show the difference: the label is trimmed before
// it becomes serverHost, while the ID number and password reach the service unchanged.
TEST_F(LoginService, ListSetsLaunchStartAndEntriesAndSendsAsTyped)
{
    script(R"({"command":"clientLogin","reply":["INFO_2000","list","stu-7","甲_e1_0_0","乙_e2_0_0_h2"]})");
    LoginForm f{"  " + host() + " ", false, true, " 110101 ", " pw\t"};
    EXPECT_EQ(login(f), "list");
    const RunState &s = session.state();
    EXPECT_EQ(s.serverHost, host());
    EXPECT_EQ(s.launchText, "Provka://stu-7|shengji|");
    EXPECT_EQ(s.launchSuffix, "|" + host() + "/");
    EXPECT_EQ(s.examListItems, (QStringList{"甲_e1_0_0", "乙_e2_0_0_h2"}));
    // Guards the index below and shows that a host that answers is asked only once.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].command, "clientLogin");
    // Mock is "1" for this command; the ID number and password go untrimmed.
    EXPECT_EQ(args(calls()[0]), (QStringList{"1.0.0.28", "1", " 110101 ", " pw\t"}));
    EXPECT_TRUE(shownHosts.isEmpty());
}

// The label's host and the first fallback are both stopped, so each gives -3; the second fallback
// answers with a list and ends the walk. The label's own host is missing from shownHosts because
// the window already shows it.
TEST_F(LoginService, UnreachableHostWalksTheFallbacksInOrder)
{
    sim::SimServer second;
    second.start();
    const QString dead1 = deadHost(), dead2 = deadHost();
    const QString secondHost = QString::fromStdString(second.httpHostPort());
    // Fallbacks: a stopped port, the live simulator, then another live one
    // that must never be asked.
    writeConfig({dead2, host(), secondHost});
    script(R"({"command":"clientLogin","reply":["INFO_2000","list","stu-1","甲_e1_0_0"]})");
    // This reply differs from the expected one, so reaching the second simulator by mistake would
    // turn the outcome into "stay".
    script(R"({"command":"clientLogin","reply":["INFO_2000","no","不应到这里"]})", second);

    LoginForm f = form(true);
    f.serverLabel = dead1;
    EXPECT_EQ(login(f), "list");
    EXPECT_EQ(shownHosts, (QStringList{dead2, host()}));
    EXPECT_EQ(session.state().serverHost, host());
    EXPECT_EQ(session.state().launchSuffix, "|" + host() + "/");
    ASSERT_EQ(calls().size(), 1u);
    // The same arguments as to the first host; formal is "2".
    EXPECT_EQ(args(calls()[0]), (QStringList{"1.0.0.28", "2", "110101", "secret"}));
    // Checks directly that the walk stopped before the last fallback.
    EXPECT_TRUE(second.calls("exam").empty());
    EXPECT_TRUE(prompts().isEmpty());
}

// Here the answer that ends the walk is an error. It must be raised just as if the first host had
// sent it, not treated as one more host to skip.
TEST_F(LoginService, FallbackReplyIsHandledLikeAFirstReply)
{
    writeConfig({deadHost(), host()});
    script(R"({"command":"clientLogin","reply":["ERROR_7|备用服务器拒绝"]})");
    LoginForm f = form();
    f.serverLabel = deadHost();
    EXPECT_EQ(login(f), "raise -1:ERROR_7|备用服务器拒绝");
}

// The label's host is running but drops the call, and the four fallbacks are stopped ports, so
// both kinds of failure lead to -3. One message appears after the whole walk, not one for each
// host.
TEST_F(LoginService, AllFallbacksUnreachableKeepsTheLearnerInTheWindow)
{
    const QStringList fallbacks{deadHost(), deadHost(), deadHost(), deadHost()};
    writeConfig(fallbacks);
    // The service failing the call counts as unreachable too.
    server.setFault("exam:clientLogin", {sim::FaultKind::Dropped});
    EXPECT_EQ(login(form()), "stay");
    EXPECT_EQ(shownHosts, fallbacks);
    // serverHost is not put back after a failed walk; it keeps the last address tried.
    EXPECT_EQ(session.state().serverHost, fallbacks.last());
    EXPECT_EQ(prompts(), QStringList{"提示窗口\t系统与服务器通信错误，请稍候再试！如果处于提交状态，请再次登录系统，"
                                     "确认是否提交成功！\tok"});
    EXPECT_EQ(exits, 0);
}

// Only an opened address closes the list. A plain reply and an unreachable service each show a
// message and keep it open, while the two error cases raise and show none.
TEST_F(LoginService, SignUpBranches)
{
    struct Case {
        const char *name;
        QString step;  // the scripted step of "queryBmdz"
        QString outcome;
        QStringList prompts;
        QString opened;
    };
    const Case cases[] = {
        {"address", R"(["INFO_2000","http://127.0.0.1:9/bm.jsp?a=1&b=2"])", "close", {},
         "http://127.0.0.1:9/bm.jsp?a=1&b=2"},
        {"plain reply shown whole", R"(["INFO_0012|暂无可报名考试"])", "stay", {"提示窗口\tINFO_0012|暂无可报名考试\tok"}, ""},
        {"unreachable", R"({"fault":"dropped"})", "stay", {"提示窗口\t系统与服务器通信错误，请稍候再试！\tok"}, ""},
        {"server error", R"(["ERROR_3|报名已截止"])", "raise -1:ERROR_3|报名已截止", {}, ""},
        {"empty reply", R"({"fault":"empty"})", "raise -1:" + derror::k0005, {}, ""},
    };
    // signUp() expects a channel to exist, so the test does what a login would have done: host
    // first, then channel.
    session.state().serverHost = host();
    session.createServiceChannel();
    for (const Case &c : cases) {
        forgetPrompts();
        QFile::remove(dir.filePath("opened"));
        script(QStringLiteral(R"({"command":"queryBmdz","replies":[%1]})").arg(c.step));
        EXPECT_EQ(signUpWith(true, "110", "pw"), c.outcome) << c.name;
        EXPECT_EQ(prompts(), c.prompts) << c.name;
        EXPECT_EQ(c.opened.isEmpty() ? QStringList{} : opened(),
                  c.opened.isEmpty() ? QStringList{} : QStringList{c.opened})
            << c.name;
    }
}

// The nature codes run opposite to those of "clientLogin": here formal is "1" and mock "2", there
// formal is "2" and mock "1". The two must not be merged into one helper.
TEST_F(LoginService, SignUpSendsTrimmedValuesAndItsOwnNatureCode)
{
    session.state().serverHost = host();
    session.createServiceChannel();
    script(R"({"command":"queryBmdz","reply":["INFO_0012|无"]})");
    // The blanks and the tab must be gone from the arguments, so both calls differ only in the
    // nature code.
    signUpWith(true, " 110101 ", "\tpw ");
    signUpWith(false, "110101", "pw");
    const auto c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(args(c[0]), (QStringList{"110101", "pw", "1"}));
    EXPECT_EQ(args(c[1]), (QStringList{"110101", "pw", "2"}));
}
