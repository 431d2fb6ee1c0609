// Launch command lines of the private schemes and the launch page
// functions, and the programs really started with their argument vectors.
#include "tavlo/core/data_cipher.h"
#include "tavlo/core/launch_gate.h"
#include "tavlo/core/scheme_launch.h"

#include "tavlo/testing/launch_recorder.h"
#include "testing/tool_run.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

// A program folder whose programs all record how they were started.
class LaunchHome : public ::testing::Test
{
protected:
    // The argument vector a started program recorded (program name first).
    QStringList recorded(const QString &name) { return tavlotest::takeRecordedStart(m_programs.recordDir(), name); }

    QString bin(const char *name) const { return m_programs.programPath(QLatin1String(name)); }

    // A fatal failure here keeps the test body from running, so no test goes on with a folder that
    // could not be set up.
    void SetUp() override { ASSERT_EQ(m_programs.errorString(), QString()); }

    // The second list names the programs that exist in the folder. A test that needs another
    // program must add it here, or the lookup falls back to the bare name.
    tavlo::testing::LaunchRecorder m_programs{tavlotest::helperPath("tavlo_core_test_recorder"),
                                              {"provka", "sendo", "dorna", "tavlo", "tavloex", "vyrel"}};
    QTemporaryDir m_data;
    // Built from m_programs and m_data, so it must stay declared after both: members are
    // initialised in the order of their declaration. The provka path in the data folder does not
    // exist until a test creates it.
    LaunchPlaces m_places{m_programs.programDir(), m_data.filePath(QStringLiteral("Tavlo/provka"))};
};

// Two different pairs, so that mixing up the one for the incoming param and the one for the
// outgoing payload makes a test fail.
const CipherPair kExamLaunch{QStringLiteral("E3A95C7B1F04D26A"), QStringLiteral("3D7E0F92B5C1A8E4")};
const CipherPair kExamParam{QStringLiteral("qkvnqkvnqkvnqkvn"), QStringLiteral("5827582758275827")};

}  // namespace

TEST(SchemeLaunch, Decoding)
{
    // Decoding is selective. Escapes that would change how the address is split, such as %2f, %3F,
    // %23, %26 or %25, stay as written, down to the case of their digits. Bytes from 0x80 up
    // become one Latin-1 character each, so %E4%B8%AD gives three characters, but the sequences
    // for direction marks are kept escaped as a whole. As %25 stays, %2541 cannot turn into %41
    // and then "A".
    const struct { const char *in; QString out; } rows[] = {
        {"duvi://a%2Cb", QStringLiteral("duvi://a,b")},
        {"duvi://a%20b", QStringLiteral("duvi://a%20b")},            // an escaped space stays
        {"duvi://a%2fb%3F%23%26%3d%3A%40%25", QStringLiteral("duvi://a%2fb%3F%23%26%3d%3A%40%25")},
        {"duvi://%22%27%3C%3E%2B%7E%5C", QStringLiteral("duvi://\"'<>+~\\")},
        {"duvi://%00%0a%1F%7F", QStringLiteral("duvi://%00%0a%1F%7F")},  // control characters stay
        {"duvi://%E4%B8%AD", QString::fromUtf16(u"duvi://\u00E4\u00B8\u00AD")},  // bytes, not UTF-8
        {"duvi://%E2%80%AEx%E2%80%8E", QStringLiteral("duvi://%E2%80%AEx%E2%80%8E")},  // direction marks stay
        {"duvi://%4", QStringLiteral("duvi://%4")},
        {"duvi://%zz%", QStringLiteral("duvi://%zz%")},
        {"duvi://%2541", QStringLiteral("duvi://%2541")},            // decoded once only
    };
    for (const auto &row : rows)
        EXPECT_EQ(decodeLaunchUrl(QString::fromLatin1(row.in)), row.out) << row.in;
}

TEST_F(LaunchHome, SchemeTable)
{
    const QString provka = bin("provka");
    const struct { const char *url; const char *windowsName; QString program; QString commandLine; QStringList args; } rows[] = {
        {"provka://stu1|1|exam42|www.academy.morvane.com/", "Provka.exe", provka,
         provka + QStringLiteral(" provka://stu1|1|exam42|www.academy.morvane.com/"),
         {QStringLiteral("provka://stu1|1|exam42|www.academy.morvane.com/")}},
        {"PROVKA://x%2C", "Provka.exe", provka, provka + QStringLiteral(" PROVKA://x%2C"), {QStringLiteral("PROVKA://x%2C")}},
        {"duvi://a%2Cb", "Sendo.exe", bin("sendo"), QStringLiteral("Sendo.exe duvi://a,b"), {QStringLiteral("duvi://a,b")}},
        {"duvi://a%20b", "Sendo.exe", bin("sendo"), QStringLiteral("Sendo.exe duvi://a%20b"), {QStringLiteral("duvi://a%20b")}},
        {"DUVI://A%2cB", "Sendo.exe", bin("sendo"), QStringLiteral("Sendo.exe DUVI://A,B"), {QStringLiteral("DUVI://A,B")}},
        {"veva://host/v.mp4", "Dorna.exe", bin("dorna"), QStringLiteral("Dorna.exe ://host/v.mp4"), {QStringLiteral("://host/v.mp4")}},
        {"norbjmsp://host/v.mp4", "Dorna.exe", bin("dorna"), QStringLiteral("Dorna.exe jmsp://host/v.mp4"),
         {QStringLiteral("jmsp://host/v.mp4")}},
        {"norbhttp://host/page.html", "Tavlo.exe", bin("tavlo"), QStringLiteral("Tavlo.exe \"http://host/page.html\""),
         {QStringLiteral("http://host/page.html")}},
        {"norbhttp://host/v.mp4", "Dorna.exe", bin("dorna"), QStringLiteral("Dorna.exe \"http://host/v.mp4\""),
         {QStringLiteral("http://host/v.mp4")}},
        {"NORBHTTP://HOST/A.XML", "Tavlo.exe", bin("tavlo"), QStringLiteral("Tavlo.exe \"HTTP://HOST/A.XML\""),
         {QStringLiteral("HTTP://HOST/A.XML")}},
        {"norbhttp://host/x.htm?y=1", "Tavlo.exe", bin("tavlo"), QStringLiteral("Tavlo.exe \"http://host/x.htm?y=1\""),
         {QStringLiteral("http://host/x.htm?y=1")}},
        // What a page puts in the address stays one argument.
        {"duvi://x%22%20--evil%20%22;rm", "Sendo.exe", bin("sendo"), QStringLiteral("Sendo.exe duvi://x\"%20--evil%20\";rm"),
         {QStringLiteral("duvi://x\"%20--evil%20\";rm")}},
        {"norbhttp://h/a%22 b.html", "Tavlo.exe", bin("tavlo"), QStringLiteral("Tavlo.exe \"http://h/a\" b.html\""),
         {QStringLiteral("http://h/a\" b.html")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url);
        const auto cmd = schemeLaunchCommand(QString::fromLatin1(row.url), m_places);
        // Fatal because the lines below read through the optional. It ends the whole test, so
        // later rows are not tried.
        ASSERT_TRUE(cmd.has_value());
        EXPECT_EQ(cmd->windowsName, QString::fromLatin1(row.windowsName));
        EXPECT_EQ(cmd->program, row.program);
        EXPECT_EQ(cmd->commandLine, row.commandLine);
        EXPECT_EQ(cmd->arguments, row.args);
        EXPECT_FALSE(cmd->refused);
    }
    // Near misses: a scheme name later in the address, one slash or none instead of two, and
    // norbhttps, which is not norbhttp. cclive is a known scheme but has no command line;
    // handleExternalProtocol deals with it.
    for (const char *url : {"http://x/", "https://x/provka://", "cclive://x", "provka:/x", "duvi:x", "norbhttps://x.html", "zz://x", ""})
        EXPECT_FALSE(schemeLaunchCommand(QString::fromLatin1(url), m_places).has_value()) << url;
}

TEST_F(LaunchHome, CommandLinesAreCutToTheirBuffer)
{
    // Longer than 2048 by itself, so each address built from it overflows whatever prefix is put
    // before it.
    const QString longTail(3000, QLatin1Char('a'));
    const auto sendo = schemeLaunchCommand(QStringLiteral("duvi://") + longTail, m_places);
    ASSERT_TRUE(sendo);
    EXPECT_EQ(sendo->commandLine.size(), 2048);
    // "Sendo.exe " takes 10 of the 2048 characters, which leaves 2038 for the address. The
    // argument is cut along with the command line, so the two never tell different stories.
    EXPECT_EQ(sendo->arguments.value(0), (QStringLiteral("duvi://") + longTail).left(2048 - 10));

    const auto provka = schemeLaunchCommand(QStringLiteral("provka://") + longTail, m_places);
    ASSERT_TRUE(provka);
    EXPECT_EQ(provka->commandLine.size(), 2048);
    // This command line begins with the full path instead of a short name, so the room left
    // depends on where the temporary folder lies; the 1 is the space.
    EXPECT_EQ(provka->arguments.value(0).size(), 2048 - bin("provka").size() - 1);

    // Cut before the closing quote: the argument is what is left.
    const auto page = schemeLaunchCommand(QStringLiteral("norbhttp://h/x.html?") + longTail, m_places);
    // 11 characters go before the address: "Tavlo.exe", a space and the opening quote.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->commandLine.size(), 2048);
    EXPECT_EQ(page->arguments.value(0), (QStringLiteral("http://h/x.html?") + longTail).left(2048 - 11));

    // The buffers of the page functions.
    const auto browser = startupBrowserCommand(QStringLiteral("http://h/") + longTail, m_places);
    // The page functions do not share one limit: 2048 here, 4099 for the direct examination start
    // and 4096 for the other. Keep the numbers apart when changing one.
    EXPECT_EQ(browser.commandLine.size(), 2048);
    // Encrypted, 4000 characters become 4016 bytes and 5356 Base64 characters, enough to pass both
    // of the larger limits.
    const QString big(4000, QLatin1Char('b'));
    const auto direct = startupExaminationDirectCommand(big, kExamLaunch, m_places);
    EXPECT_EQ(direct.commandLine.size(), 4099);
    // The text is encrypted first and cut afterwards, so what arrives is the front part of the
    // Base64 and not the cipher text of a shortened input.
    EXPECT_EQ(direct.arguments.value(0), EncryptText(big, kExamLaunch.key, kExamLaunch.iv).left(4099 - 10));
    const auto exam = startupExaminationCommand(QString(), big, QString(), kExamParam, kExamLaunch, m_places);
    EXPECT_EQ(exam.commandLine.size(), 4096);
}

TEST_F(LaunchHome, ProvkaFromTheUsersDataFolderFirst)
{
    const QString url = QStringLiteral("provka://a|1|b|c/");
    EXPECT_EQ(schemeLaunchCommand(url, m_places)->program, bin("provka"));
    // Opening a file for writing does not create its folders, so the parent must be made first.
    QDir().mkpath(QFileInfo(m_places.provkaDataPath).absolutePath());
    // Present but not runnable: not taken.
    QFile plain(m_places.provkaDataPath);
    // Opening creates an empty file without the execute permission, which is the state the next
    // check needs.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(schemeLaunchCommand(url, m_places)->program, bin("provka"));
    // The same file now differs only in its execute permission, so that alone must decide between
    // the two places.
    plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(schemeLaunchCommand(url, m_places)->program, m_places.provkaDataPath);
    EXPECT_EQ(schemeLaunchCommand(url, m_places)->commandLine, m_places.provkaDataPath + QLatin1Char(' ') + url);

    // Not beside the browser either: the name, for the search path.
    const LaunchPlaces nowhere{m_data.filePath(QStringLiteral("empty")), QString()};
    // With no data path and a folder that does not exist, program is the bare lower-case name. The
    // command is still returned; whether it can run shows only at the start.
    EXPECT_EQ(schemeLaunchCommand(url, nowhere)->program, QStringLiteral("provka"));
    EXPECT_EQ(schemeLaunchCommand(QStringLiteral("veva://x"), nowhere)->program, QStringLiteral("dorna"));
}

TEST_F(LaunchHome, PageTextsThatWouldBeOptionsAreRefused)
{
    // A text beginning with a dash would be read as an option by the started program. The command
    // is still built but marked refused, and startLaunch must honour the mark.
    const auto dash = startupBrowserCommand(QStringLiteral("--remote-debugging-port=9"), m_places);
    EXPECT_TRUE(dash.refused);
    EXPECT_FALSE(startLaunch(dash));
    // Only the start of the text counts: a dash further on is harmless, since the text stays one
    // argument despite its space.
    const auto fine = startupBrowserCommand(QStringLiteral("http://x/ -y"), m_places);
    EXPECT_FALSE(fine.refused);
    EXPECT_EQ(fine.arguments, QStringList{QStringLiteral("http://x/ -y")});
    EXPECT_EQ(fine.commandLine, QStringLiteral("TavloEx.exe http://x/ -y"));
    // Empty: the program without an argument. A zero character ends the text.
    EXPECT_TRUE(startupBrowserCommand(QString(), m_places).arguments.isEmpty());
    // The zero is added as a QChar because a literal could not carry it reliably. Only "a" may be
    // left, the part that a zero-terminated text would have.
    EXPECT_EQ(startupBrowserCommand(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), m_places).arguments,
              QStringList{QStringLiteral("a")});
}

TEST(SchemeLaunch, ExamLaunchJsonEscaping)
{
    const struct { QByteArray param; QByteArray token; QByteArray reserve; QByteArray json; } rows[] = {
        {"p", "t", "r", R"({"param":"p","token":"t","reserve":"r"})"},
        {"", "", "", R"({"param":"","token":"","reserve":""})"},
        {"a\"b\\c/d", "x", "y", R"({"param":"a\"b\\c/d","token":"x","reserve":"y"})"},
        {QByteArray("\b\t\n\f\r\x01\x1f\x7f", 8), "x", "y", "{\"param\":\"\\b\\t\\n\\f\\r\\u0001\\u001F\x7f\",\"token\":\"x\",\"reserve\":\"y\"}"},
        {"p", "\xE4\xB8\xAD", "\xFF", "{\"param\":\"p\",\"token\":\"\xE4\xB8\xAD\",\"reserve\":\"\xFF\"}"},
    };
    // Compared as exact text and not as parsed JSON, because a parser would accept other escapes
    // for the same value.
    for (const auto &row : rows)
        EXPECT_EQ(examLaunchJson(row.param, row.token, row.reserve), row.json);
}

TEST(SchemeLaunch, ExamLaunchPayloadAgainstOpenssl)
{
    // The page encrypts param with the param pair; the exam program decrypts
    // the payload with the launch pair.
    const QByteArray param = tavlotest::opensslEncrypt("exam=42&user=\"stu\"", kExamParam.key.toLatin1(), kExamParam.iv.toLatin1());
    // The token holds one real backslash and one real line feed, so the payload must carry them
    // escaped, as "\\" and "\n". The reserve text must arrive as UTF-8.
    const QString payload = examLaunchPayload(QString::fromLatin1(param), QStringLiteral("tok\\en\n"),
                                              QStringLiteral("备用"), kExamParam, kExamLaunch);
    const auto json = tavlotest::opensslDecrypt(payload.toLatin1(), kExamLaunch.key.toLatin1(), kExamLaunch.iv.toLatin1());
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_EQ(json.out, QByteArray(R"({"param":"exam=42&user=\"stu\"","token":"tok\\en\n","reserve":")") + QStringLiteral("备用").toUtf8() + "\"}");
    // A param that does not decrypt travels as an empty text.
    const QString empty = examLaunchPayload(QStringLiteral("abc"), QStringLiteral("t"), QStringLiteral("r"), kExamParam, kExamLaunch);
    // The payload is still complete JSON that the receiver can decrypt. A bad param does not drop
    // the token or the reserve text.
    EXPECT_EQ(DecryptText(empty, kExamLaunch.key, kExamLaunch.iv), QStringLiteral(R"({"param":"","token":"t","reserve":"r"})"));
}

TEST_F(LaunchHome, StartedProgramsGetExactlyOneArgument)
{
    // Quote, semicolon, $( ) and backquotes would each do something in a shell. The recorded
    // vector can match only if the address goes to the program directly, with no shell or
    // splitting between. %22 arrives as a quote, while %20 stays escaped.
    const QString url = QStringLiteral("duvi://up?cid=1&name=a%22%20b;$(id)`x`");
    const auto cmd = schemeLaunchCommand(url, m_places);
    ASSERT_TRUE(cmd);
    ASSERT_TRUE(startLaunch(*cmd));
    EXPECT_EQ(recorded(QStringLiteral("sendo")), (QStringList{bin("sendo"), decodeLaunchUrl(url)}));

    // Here the space is a real one, and the argument must come without the quotes that commandLine
    // puts around it.
    ASSERT_TRUE(startLaunch(*schemeLaunchCommand(QStringLiteral("norbhttp://h/a b.html"), m_places)));
    EXPECT_EQ(recorded(QStringLiteral("tavlo")), (QStringList{bin("tavlo"), QStringLiteral("http://h/a b.html")}));

    ASSERT_TRUE(startLaunch(startupBrowserCommand(QStringLiteral("http://x/ y z"), m_places)));
    EXPECT_EQ(recorded(QStringLiteral("tavloex")), (QStringList{bin("tavloex"), QStringLiteral("http://x/ y z")}));

    // A program that is nowhere: not started.
    const LaunchPlaces nowhere{m_data.filePath(QStringLiteral("empty")), QString()};
    // The name dorna is looked up on the search path, so this holds only where no program of that
    // name is installed.
    EXPECT_FALSE(startLaunch(*schemeLaunchCommand(QStringLiteral("veva://x"), nowhere)));
}

TEST_F(LaunchHome, HandOverIsAskedForEachStartAndReachesTheProgram)
{
    QStringList asked;
    // The hand-over is called for each start and returns NAME=VALUE entries for the environment of
    // the new program. asked has already grown when the text is made, so the first start gets
    // token-1. The function holds asked by reference and must not stay set after this test.
    setLaunchHandOver([&](const LaunchCommand &command) {
        asked << command.windowsName;
        return QStringList{QStringLiteral("TAVLO_TEST_HAND_OVER=token-%1").arg(asked.size())};
    });
    const QString seen = m_data.filePath(QStringLiteral("seen"));
    LaunchCommand shell;
    shell.windowsName = QStringLiteral("Sendo.exe");
    shell.program = QStringLiteral("sh");
    // The shell writes to a .tmp file and renames it, so the file the test waits for appears
    // complete. Written directly, it could be read while still empty.
    shell.arguments = {QStringLiteral("-c"), QStringLiteral("printf %s \"$TAVLO_TEST_HAND_OVER\" > '%1.tmp' && mv '%1.tmp' '%1'").arg(seen)};
    // Both results are kept and checked only after the hand-over is cleared. An ASSERT here would
    // leave the test early, with the function still set and its list gone.
    const bool started = startLaunch(shell);
    // A refused start is not handed anything.
    const bool refusedStarted = startLaunch(startupBrowserCommand(QStringLiteral("-x"), m_places));
    setLaunchHandOver({});
    ASSERT_TRUE(started);
    EXPECT_FALSE(refusedStarted);
    // startLaunch returns without waiting for the program to end, so the file may come later. The
    // long limit only matters when something fails.
    ASSERT_TRUE(testkit::waitUntil([&] { return QFile::exists(seen); }, 30000));
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "token-1");
    // One entry although two starts were tried: the refused one must be turned down before the
    // hand-over is asked.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Sendo.exe")});
    // The entry goes to the started program only. Set in this process instead, it would reach each
    // program started later.
    EXPECT_FALSE(qEnvironmentVariableIsSet("TAVLO_TEST_HAND_OVER"));
}

TEST_F(LaunchHome, OnlyCcliveGoesToTheDesktop)
{
    const QString opener = tavlotest::helperPath("tavlo_core_test_recorder");
    // Puts the recorder in the place of the desktop's opener, so the test opens nothing for real
    // and can read what would have been opened.
    qputenv("SUITE_OPEN_COMMAND", QFile::encodeName(opener));
    EXPECT_TRUE(handleExternalProtocol(QStringLiteral("cclive://room/1")));
    EXPECT_EQ(recorded(QStringLiteral("tavlo_core_test_recorder")), (QStringList{opener, QStringLiteral("cclive://room/1")}));
    for (const char *url : {"CCLIVE://room/1", "zz://x", "mailto:a@b", "file:///etc/passwd"})
        EXPECT_FALSE(handleExternalProtocol(QString::fromLatin1(url))) << url;
    // Removed again because the environment is shared with the tests that run after this one in
    // the same process.
    qunsetenv("SUITE_OPEN_COMMAND");
    // The one expected record was taken above, so a file left here would mean that one of the
    // refused addresses had been opened.
    EXPECT_TRUE(QDir(m_programs.recordDir()).entryList(QDir::Files).isEmpty());
}

TEST(LaunchGate, WithoutAGestureOnlyTheLearnerAndTheAcademysHttpsFrames)
{
    const QString domain = QStringLiteral("academy.morvane.com");
    const QUrl academy(QStringLiteral("https://www.academy.morvane.com/learning/a.html"));
    const QUrl bare(QStringLiteral("https://academy.morvane.com/"));
    const QUrl plain(QStringLiteral("http://www.academy.morvane.com/learning/a.html"));
    const QUrl foreign(QStringLiteral("https://other.example.org/"));
    const struct
    {
        const char *who;
        LaunchAsker asker;
        bool withoutGesture;
    } rows[] = {
        {"the learner", LaunchAsker::theLearner(), true},
        {"an academy https frame", LaunchAsker::frame(academy, academy, false), true},
        {"the academy's own host", LaunchAsker::frame(bare, bare, false), true},
        // An http page of the academy can be written into by anyone on the
        // learner's network.
        {"an academy http frame", LaunchAsker::frame(plain, plain, false), false},
        {"an https origin with an http document", LaunchAsker::frame(academy, plain, false), false},
        {"a foreign frame", LaunchAsker::frame(foreign, foreign, false), false},
        // Each half alone is not the academy: a frame cannot borrow its
        // parent's or opener's standing.
        {"a foreign document under the academy's origin", LaunchAsker::frame(academy, foreign, false), false},
        {"an academy document under a foreign origin", LaunchAsker::frame(foreign, academy, false), false},
        {"an opaque origin", LaunchAsker::frame(QUrl(QStringLiteral("null")), academy, false), false},
        {"a look-alike host", LaunchAsker::frame(QUrl(QStringLiteral("https://academy.morvane.com.evil.org/")),
                                                 QUrl(QStringLiteral("https://academy.morvane.com.evil.org/")), false),
         false},
        {"a host ending in the name", LaunchAsker::frame(QUrl(QStringLiteral("https://xacademy.morvane.com/")),
                                                         QUrl(QStringLiteral("https://xacademy.morvane.com/")), false),
         false},
        {"nobody known", LaunchAsker{}, false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(mayLaunch(row.asker, domain), row.withoutGesture) << row.who;
        // A gesture in the frame, as the engine saw it, lets any frame launch.
        LaunchAsker acted = row.asker;
        // Set on a copy, so each row is tried both ways with nothing else changed, including the
        // asker about whom nothing is known.
        acted.gesture = true;
        EXPECT_TRUE(mayLaunch(acted, domain)) << row.who;
    }
    // Without a trusted domain no frame is the academy.
    EXPECT_FALSE(mayLaunch(LaunchAsker::frame(academy, academy, false), QString()));
    // The learner's own request does not depend on the domain, so a missing setting must not block
    // it. An empty domain must not count as the ending of every host either, which the line before
    // checks.
    EXPECT_TRUE(mayLaunch(LaunchAsker::theLearner(), QString()));
}

TEST_F(LaunchHome, EveryAddressPassesTheGateBeforeAnythingStarts)
{
    const QString domain = QStringLiteral("academy.morvane.com");
    const QString opener = tavlotest::helperPath("tavlo_core_test_recorder");
    qputenv("SUITE_OPEN_COMMAND", QFile::encodeName(opener));
    const LaunchAsker foreign = LaunchAsker::frame(QUrl(QStringLiteral("http://other.example.org/")),
                                                   QUrl(QStringLiteral("http://other.example.org/")), false);
    // Same frame as above apart from the gesture, so the two provka rows differ in that alone:
    // NotAllowed without it, Started with it.
    LaunchAsker clicked = foreign;
    clicked.gesture = true;
    const struct
    {
        const char *url;
        LaunchAsker asker;
        LaunchResult result;
        // Also the name under which the record is looked up. With nullptr the row must leave no
        // record at all.
        const char *started;  // the stand-in that recorded a start, or nullptr
    } rows[] = {
        {"provka://a|1|e|h/", foreign, LaunchResult::NotAllowed, nullptr},
        {"cclive://room/1", foreign, LaunchResult::NotAllowed, nullptr},
        {"provka://a|1|e|h/", clicked, LaunchResult::Started, "provka"},
        {"duvi://x", LaunchAsker::theLearner(), LaunchResult::Started, "sendo"},
        {"cclive://room/2", LaunchAsker::theLearner(), LaunchResult::HandedToDesktop, "tavlo_core_test_recorder"},
        // Not a launch at all: nothing decided, nothing started.
        {"https://www.academy.morvane.com/", LaunchAsker::theLearner(), LaunchResult::NotOurs, nullptr},
        {"zzqscheme://anything/", LaunchAsker::theLearner(), LaunchResult::NotOurs, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url);
        // NotOurs and NotAllowed are separate answers: the first says that the address is no
        // launch, whoever asks, the second that it is one but this asker may not start it.
        EXPECT_EQ(launchAddress(row.asker, QString::fromLatin1(row.url), m_places, domain), row.result);
        if (row.started) {
            // Element 0 is the program and element 1 its argument. Comparing with the address as
            // written works because no row that starts something contains an escape.
            EXPECT_EQ(recorded(QString::fromLatin1(row.started)).value(1), QString::fromLatin1(row.url));
        }
        // Reading a record takes it away, so the folder must be empty after each row. That catches
        // a second start as well as one for a refused address, and keeps rows from seeing each
        // other's records.
        EXPECT_TRUE(QDir(m_programs.recordDir()).entryList(QDir::Files).isEmpty());
    }
    // Allowed, but the program is nowhere.
    const LaunchPlaces nowhere{m_data.filePath(QStringLiteral("empty")), QString()};
    // The asker is allowed and the scheme is known, so only the start itself can fail, and that
    // has its own result. Like the earlier check, it needs a machine without a program named dorna
    // on the search path.
    EXPECT_EQ(launchAddress(LaunchAsker::theLearner(), QStringLiteral("veva://x"), nowhere, domain),
              LaunchResult::Failed);
    qunsetenv("SUITE_OPEN_COMMAND");
}
