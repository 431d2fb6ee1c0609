/*
 * Exercises the two directions of command-line handling: splitting a text into arguments under the
 * Windows quoting rules, and joining arguments into such a text. Tables pin the exact result of
 * each direction, and the last test feeds joined text back to the splitter, over fixed vectors and
 * generated ones. The round trip is checked in that order only, since different texts can split
 * into the same arguments and joining picks one spelling.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <random>

using platform::joinCommandLine;
using platform::splitCommandLine;

namespace {

struct SplitCase
{
    const char *text;
    QStringList args;
};

// Quotes switch grouping on and off inside a word and are dropped without ending it, so a"b c"d is
// the one argument ab cd. An empty pair of quotes still yields an argument, while a run of blanks
// yields none.
TEST(CommandLine, SplitsByTheWindowsRules)
{
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"a b", {"a b"}},                                // unterminated quote runs to the end
        {"C:\\Program Files\\x", {"C:\\Program", "Files\\x"}},
        {"a\\\\b", {"a\\\\b"}},                            // backslashes not before a quote are literal
        {"a\\\"b", {"a\"b"}},                              // 1 backslash + quote: literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},                      // 2 backslashes + quote: one backslash, group
        {"a\\\\\\\"b", {"a\\\"b"}},                        // 3 backslashes + quote: one backslash, quote
        {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},  // quoted folder with trailing backslash
        {"/pid:abc /vid:3.2.1", {"/pid:abc", "/vid:3.2.1"}},
        {"/locate:\"C:\\my dir\" tail", {"/locate:C:\\my dir", "tail"}},
        {"provka://1|kcks|2|host/", {"provka://1|kcks|2|host/"}},
        {"\"Windows 任务管理器\" 二", {"Windows 任务管理器", "二"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(splitCommandLine(QString::fromUtf8(c.text)), c.args) << c.text;
}

struct JoinCase
{
    QStringList args;
    const char *text;
};

// An empty argument needs its quotes or it would vanish among the blanks. A quote inside an
// argument without blanks is only escaped, with no quotes around the whole.
TEST(CommandLine, JoinsQuotingOnlyWhereNeeded)
{
    const JoinCase cases[] = {
        {{}, ""},
        {{"a", "b"}, "a b"},
        {{"/pid:abc", "/vid:3.2.1"}, "/pid:abc /vid:3.2.1"},
        {{"a b"}, "\"a b\""},
        {{"a\tb"}, "\"a\tb\""},
        {{""}, "\"\""},
        {{"x", "", "y"}, "x \"\" y"},
        {{"C:\\dir\\"}, "C:\\dir\\"},                     // no blank: left as it is
        {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},         // trailing backslash doubled before the closing quote
        {{"a\"b"}, "a\\\"b"},
        {{"duvi://x?cid=1&v=2"}, "duvi://x?cid=1&v=2"},
        {{"Windows 任务管理器"}, "\"Windows 任务管理器\""},
    };
    for (const JoinCase &c : cases)
        EXPECT_EQ(joinCommandLine(c.args), QString::fromUtf8(c.text)) << c.text;
}

TEST(CommandLine, JoinThenSplitGivesTheArgumentsBack)
{
    const QList<QStringList> fixed = {
        {"a", "b c", ""},
        {"\\", "\\\\", "a\\", "a b\\", "a b\\\\"},
        {"\"", "\"\"", "a\\\"b", " \" ", "\\\"\\"},
        {"C:\\Program Files\\Provka\\provka", "provka://1|2|3|h/"},
    };
    for (const QStringList &args : fixed)
        EXPECT_EQ(splitCommandLine(joinCommandLine(args)), args) << joinCommandLine(args).toStdString();

    // Many generated vectors over the characters that matter to the rules.
    const QString alphabet = QStringLiteral("ab \t\"\\中");
    // The fixed seed gives the same sequence on each run, so a failing vector can be reproduced.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 2000; ++round) {
        QStringList args;
        const int count = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < count; ++i) {
            QString arg;
            // Lengths run from 0 to 6, so empty arguments turn up among the generated ones too.
            const int len = static_cast<int>(rng() % 7);
            for (int j = 0; j < len; ++j)
                arg += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
            args << arg;
        }
        const QString joined = joinCommandLine(args);
        ASSERT_EQ(splitCommandLine(joined), args) << joined.toStdString();
    }
}

}  // namespace
