// The login stage's rules that need no server: the order of the login
// checks, exam list entries, the one-ticked-row rule, "进入考试" and the
// server address choice in "confignew.ini".
#include "provka/core/app_exception.h"
#include "provka/core/provka_settings.h"
#include "provka/workflow/login/logic/exam_list.h"
#include "provka/workflow/login/logic/login_checks.h"
#include "provka/workflow/login/logic/server_address.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace provka;
using namespace provka::login;

namespace {

// A file that cannot be opened gives an empty list, so a test in which no message was logged can
// compare with an empty QStringList.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A home folder for "confignew.ini" and a log of the messages shown.
class HomeFixture : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own folder, which is deleted with it. No
    // settings or messages pass from one test to another.
    QTemporaryDir dir;
    void SetUp() override
    {
        // Both variables must be set before the code under test looks up its settings file or
        // shows a message.
        qputenv("PROVKA_HOME", dir.path().toLocal8Bit());
        qputenv("SUITE_PROMPT_LOG", dir.filePath("prompts.log").toLocal8Bit());
    }
    void TearDown() override
    {
        // The folder goes away with the fixture, so later tests in the same process must not find
        // its path in the environment.
        qunsetenv("PROVKA_HOME");
        qunsetenv("SUITE_PROMPT_LOG");
    }
    QStringList prompts() const { return readLines(dir.filePath("prompts.log")); }
    // Opening with WriteOnly truncates the file, so each call has to give all the settings the
    // test relies on.
    void writeConfig(const QByteArray &text)
    {
        QFile f(configFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

}  // namespace

// Several rows break more than one rule, which is what proves the order: the form with everything
// empty must report the server address alone. Spaces and tabs count as blank, yet the complete
// formal row passes with spaces around its texts.
TEST(LoginChecks, FirstFailingCheckInOrder)
{
    struct Case {
        const char *name;
        LoginForm form;
        QString message;  // empty: passes
        LoginField focus;
    };
    const Case cases[] = {
        // The server label is checked before everything else.
        {"all empty", {"", false, false, "", ""}, "请设置服务器地址！", LoginField::None},
        {"blank label", {"  \t", true, false, "110", "pw"}, "请设置服务器地址！", LoginField::None},
        {"no nature", {"h", false, false, "", ""}, "请选择考试性质！", LoginField::None},
        {"no id", {"h", true, false, "", ""}, "请输入身份证号！", LoginField::UserName},
        {"blank id", {"h", false, true, "   ", "pw"}, "请输入身份证号！", LoginField::UserName},
        {"blank password", {"h", true, false, "110", " \t "}, "请输入密码！", LoginField::Password},
        {"complete formal", {" h ", true, false, " 110 ", " pw "}, "", LoginField::None},
        {"complete mock", {"h", false, true, "110", "pw"}, "", LoginField::None},
    };
    for (const Case &c : cases) {
        const auto failure = checkLoginForm(c.form);
        if (c.message.isEmpty()) {
            EXPECT_FALSE(failure.has_value()) << c.name;
            // A passing form has no failure to compare, so the checks below are skipped.
            continue;
        }
        // This has to be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(failure.has_value()) << c.name;
        EXPECT_EQ(failure->message, c.message) << c.name;
        EXPECT_EQ(failure->focus, c.focus) << c.name;
    }
}

// The edge lies between four and five pieces: "业务考试_ex1_0_0" has no piece 4, and a trailing
// underscore adds one that is empty. Pieces after the fifth are ignored, so "h5_more" at the end
// gives the host "h5". An empty entry still splits into one empty piece and yields three empty
// fields.
TEST(ExamListEntries, SplitAtUnderscoreHostOnlyFromFifthPiece)
{
    struct Case {
        QString entry, name, id, host;
    };
    const Case cases[] = {
        {"业务考试_ex1_0_0", "业务考试", "ex1", ""},
        {"业务考试_ex1_0_0_", "业务考试", "ex1", ""},
        {"业务考试_ex1_0_0_10.1.2.3:81", "业务考试", "ex1", "10.1.2.3:81"},
        {"业务考试_ex1_0_0_h5_more", "业务考试", "ex1", "h5"},
        {"考试__a_b_h", "考试", "", "h"},
        {"仅名称", "仅名称", "", ""},
        {"名称_ex2", "名称", "ex2", ""},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        const ExamListEntry e = parseExamListEntry(c.entry);
        EXPECT_EQ(e.name, c.name) << c.entry.toStdString();
        EXPECT_EQ(e.id, c.id) << c.entry.toStdString();
        EXPECT_EQ(e.host, c.host) << c.entry.toStdString();
    }
}

TEST(ExamListEntries, HeaderAndHintFollowTheNature)
{
    EXPECT_EQ(examNameHeader(true), "正式考试名称");
    EXPECT_EQ(examNameHeader(false), "模拟考试名称");
    EXPECT_EQ(examListHint(true), "(如果考试列表中没有您所要参加的正式考试，请点击“考试报名”按钮报名)");
    EXPECT_EQ(examListHint(false), "(如果考试列表中没有您所要参加的模拟考试，请点击“考试报名”按钮报名)");
}

// The list need not obey the rule beforehand: with three rows ticked, ticking row 0 leaves only
// that one. Row 5 of a list of two is out of range and changes nothing.
TEST(ExamListTicks, AtMostOneRowTicked)
{
    struct Case {
        QList<bool> before;
        qsizetype row;
        bool ticked;
        QList<bool> after;
    };
    const Case cases[] = {
        {{false, false, false}, 1, true, {false, true, false}},
        {{true, false, false}, 2, true, {false, false, true}},
        {{true, true, true}, 0, true, {true, false, false}},
        {{false, true, false}, 1, false, {false, false, false}},
        // Unticking one row leaves the others as they are.
        {{true, false, true}, 2, false, {true, false, false}},
        {{false, true}, 5, true, {false, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tickRow(c.before, c.row, c.ticked), c.after);
}

using EnterExam = HomeFixture;

// Each EnterOutcome value appears at least once, together with the state it leaves. In the second
// case the unticked row has the host "x", which must be neither stored nor shown.
TEST_F(EnterExam, OutcomesMessagesAndLaunchText)
{
    struct Case {
        const char *name;
        QList<ExamListRow> rows;
        EnterOutcome outcome;
        QString message;
        QString launchText;
        QString serverHost;
        QStringList shown;
    };
    // The launch text as a login leaves it. Refused cases must end with exactly this text, which
    // shows that nothing was appended.
    const QString start = "Provka://stu1|shengji|";
    const Case cases[] = {
        {"one ticked, no host", {{false, "a", ""}, {true, "b", ""}}, EnterOutcome::Entered, "",
         start + "b|login.host/", "login.host", {}},
        {"one ticked with host", {{true, "a", "exam.host:82"}, {false, "b", "x"}}, EnterOutcome::Entered, "",
         start + "a|exam.host:82/", "exam.host:82", {"exam.host:82"}},
        {"none ticked", {{false, "a", "h"}, {false, "b", ""}}, EnterOutcome::NoneTicked, "请选择考试！", start,
         "login.host", {}},
        {"empty list", {}, EnterOutcome::NoneTicked, "请选择考试！", start, "login.host", {}},
        {"two ticked", {{true, "a", ""}, {true, "b", ""}}, EnterOutcome::SeveralTicked, "不能同时选择多个考试！",
         start, "login.host", {}},
        // The host of a ticked row is taken before the checks, as the login
        // label shows.
        {"empty id", {{true, "", "other.host"}}, EnterOutcome::EmptyId, "考试号为空,获取失败！", start, "other.host",
         {"other.host"}},
    };
    for (const Case &c : cases) {
        // The cases share one log file, so it is removed to leave only the messages of the current
        // case.
        QFile::remove(dir.filePath("prompts.log"));
        // A new state for each case keeps a host or launch text from reaching the next one.
        RunState s;
        s.serverHost = "login.host";
        s.launchText = start;
        s.launchSuffix = "|login.host/";
        QStringList shown;
        const EnterOutcome outcome = enterExam(s, c.rows, [&](const QString &h) { shown << h; });
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(s.examSelected, c.outcome == EnterOutcome::Entered) << c.name;
        EXPECT_EQ(s.launchText, c.launchText) << c.name;
        EXPECT_EQ(s.serverHost, c.serverHost) << c.name;
        // This holds for refused cases as well: with no row ticked the starting suffix stays, and
        // each ticked row rebuilds it from the current host. The case with an empty identifier
        // therefore ends with "|other.host/".
        EXPECT_EQ(s.launchSuffix, "|" + c.serverHost + "/") << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        // A log line holds the caption, the text and the button, separated by tabs. Comparing the
        // whole list also catches a second message.
        EXPECT_EQ(prompts(), c.message.isEmpty() ? QStringList{} : QStringList{"提示窗口\t" + c.message + "\tok"})
            << c.name;
    }
}

using ServerAddress = HomeFixture;

// Goes through three states in turn: no file, an empty "fwqdz" and a filled one. The file is
// replaced while the test runs, so each read has to reflect its current content.
TEST_F(ServerAddress, LabelShowsStoredHostOrDefault)
{
    EXPECT_EQ(serverLabelText(), ProvkaSettings::defaultHost());  // no file
    writeConfig("[SERVICE]\nDefaultHost=default.example\n[ENVIRONMENT]\nfwqdz=\n");
    EXPECT_EQ(serverLabelText(), "default.example");
    EXPECT_FALSE(storedServerAddressChoice().custom);
    writeConfig("[SERVICE]\nDefaultHost=default.example\n[ENVIRONMENT]\nfwqdz=10.0.0.9:8080\n");
    EXPECT_EQ(serverLabelText(), "10.0.0.9:8080");
    EXPECT_TRUE(storedServerAddressChoice().custom);
    EXPECT_EQ(storedServerAddressChoice().host, "10.0.0.9:8080");
}

TEST_F(ServerAddress, ChoicesWriteOrRefuse)
{
    struct Case {
        const char *name;
        ServerAddressChoice choice;
        bool accepted;
        QString label;   // what the login window shows
        QString stored;  // fwqdz afterwards
    };
    const Case cases[] = {
        {"custom host", {true, "10.0.0.5:81"}, true, "10.0.0.5:81", "10.0.0.5:81"},
        {"spaces only refused", {true, "   "}, false, "", "10.0.0.5:81"},
        {"empty refused", {true, ""}, false, "", "10.0.0.5:81"},
        {"default clears", {false, "ignored.host"}, true, "default.example", ""},
        {"custom again", {true, "exam.local"}, true, "exam.local", "exam.local"},
    };
    // Written once, before the loop, and without "fwqdz", so the first case also covers adding the
    // setting to an existing file.
    writeConfig("[SERVICE]\nDefaultHost=default.example\n");
    for (const Case &c : cases) {
        QFile::remove(dir.filePath("prompts.log"));
        const auto label = applyServerAddressChoice(c.choice);
        EXPECT_EQ(label.has_value(), c.accepted) << c.name;
        // A refused choice returns no label, so there is nothing to dereference.
        if (label) {
            EXPECT_EQ(*label, c.label) << c.name;
        }
        EXPECT_EQ(prompts(), c.accepted ? QStringList{} : QStringList{"提示窗口\t请输入服务器地址！\tok"}) << c.name;
        EXPECT_EQ(ProvkaSettings::serverHostSetting(), c.stored) << c.name;
    }
    // The other settings of the file are kept.
    EXPECT_EQ(ProvkaSettings::defaultHost(), "default.example");
}

TEST_F(ServerAddress, CreatesTheFileWhenMissing)
{
    // Makes sure the file is really absent; otherwise the test would only show that an existing
    // file can be changed.
    ASSERT_FALSE(QFile::exists(configFilePath()));
    ASSERT_TRUE(applyServerAddressChoice({true, "h1"}).has_value());
    EXPECT_EQ(ProvkaSettings::serverHostSetting(), "h1");
}

// The failed write comes back as false from setServerHostSetting(), and applyServerAddressChoice()
// turns that into the exception checked here.
TEST_F(ServerAddress, UnwritableFileEndsWithTheClientFault)
{
    // A folder where the file should be cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("confignew.ini"));
    try {
        applyServerAddressChoice({true, "h1"});
        // Reached only when the call above returns normally; without it the test would pass even
        // if nothing was thrown.
        FAIL() << "no exception";
    } catch (const TAppException &e) {
        EXPECT_EQ(e.getExceptionType(), "-5");
        EXPECT_EQ(e.getExceptionInfo(), derror::k0005);
    }
}
