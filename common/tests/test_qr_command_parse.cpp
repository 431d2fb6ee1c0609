/*
 * Feeds command lines to QrCommandParse and checks the switches (/name or /name:value) and the one
 * trailing argument it finds in them. Fixed rows pin the splitting rules, and further tests cover
 * name lookup, the limits on switches and length, and the way back from an argument list to a
 * line. The last test has no expected results and checks only what must hold for random input. The
 * parser object holds the result of its latest parse, so the lookups come after that call.
 */
#include "common/qr_command_parse.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <optional>
#include <vector>

namespace {

// No value means the switch is there without one: "/new", "/pid:" and "/pid:\"\"" all expect this,
// not an empty string.
struct Sw
{
    const char *name;
    std::optional<QString> value;
};

// The switches stand in the order of the line, since the loop below compares them by index.
struct Row
{
    const char *line;
    std::vector<Sw> switches;
    std::optional<QString> trailing;
};

const std::optional<QString> none = std::nullopt;
std::optional<QString> v(const char *s) { return QString::fromUtf8(s); }

TEST(QrCommandParse, SplitsLinesIntoSwitchesAndTrailingArgument)
{
    // The first word that does not begin with "/" ends the switches. Unquoted, it takes the rest
    // of the line with it, so "rest of / line" keeps its slash; quoted, it stops at the closing
    // quote and "more" is dropped.
    const std::vector<Row> rows = {
        {"/pid:abc /vid:3.2.1", {{"pid", v("abc")}, {"vid", v("3.2.1")}}, none},
        {"", {}, none},
        {"   ", {}, none},
        {"/new", {{"new", none}}, none},
        {"/pid: /vid:1", {{"pid", none}, {"vid", v("1")}}, none},
        {"/pid:", {{"pid", none}}, none},
        {"/pid:\"\" /x", {{"pid", none}, {"x", none}}, none},
        {"/name:\"a b c\" tail", {{"name", v("a b c")}}, v("tail")},
        // text after the closing quote up to the next blank is passed over
        {"/name:\"a b\"junk /v:1", {{"name", v("a b")}, {"v", v("1")}}, none},
        // an unclosed quote runs to the end of the line
        {"/name:\"a b", {{"name", v("a b")}}, none},
        {"/ /pid:x", {{"pid", v("x")}}, none},
        {"/pid:x /", {{"pid", v("x")}}, none},
        {"/pid:x rest of / line", {{"pid", v("x")}}, v("rest of / line")},
        {"/pid:x \"quoted tail\" more", {{"pid", v("x")}}, v("quoted tail")},
        {"/pid:x \"unclosed tail", {{"pid", v("x")}}, v("unclosed tail")},
        {"/pid:x \"\"", {{"pid", v("x")}}, none},
        {"duvi://cid=1&v=2", {}, v("duvi://cid=1&v=2")},
        {"/a:1:2 /b", {{"a", v("1:2")}, {"b", none}}, none},
        {"/:v", {{"", v("v")}}, none},
        {"\t/pid:\xe4\xb8\xad\xe6\x96\x87\t/vid:1", {{"pid", v("\xe4\xb8\xad\xe6\x96\x87")}, {"vid", v("1")}}, none},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        QrCommandParse p;
        p.parse(QString::fromUtf8(row.line));
        // Asserted, because the loop below asks for switches by index and needs that many to
        // exist.
        ASSERT_EQ(p.switchCount(), int(row.switches.size()));
        for (size_t i = 0; i < row.switches.size(); ++i) {
            EXPECT_EQ(p.switchName(int(i)), QString::fromUtf8(row.switches[i].name));
            // the first switch of a name answers; every name here is unique
            EXPECT_EQ(p.switchValue(QString::fromUtf8(row.switches[i].name)), row.switches[i].value);
        }
        EXPECT_EQ(p.trailingArgument(), row.trailing);
    }
}

TEST(QrCommandParse, NamesCompareWithoutCaseAndLeadingSlash)
{
    QrCommandParse p;
    // The first and third names are equal without case, so each lookup must give "Tavlo" and not
    // "second".
    p.parse(QStringLiteral("/PID:Tavlo /Vid:1.0 /pid:second"));
    for (const char *asked : {"pid", "/pid", "PID", "/Pid"}) {
        SCOPED_TRACE(asked);
        EXPECT_TRUE(p.hasSwitch(QString::fromLatin1(asked)));
        EXPECT_EQ(p.switchValue(QString::fromLatin1(asked)), v("Tavlo"));
    }
    EXPECT_FALSE(p.hasSwitch(QStringLiteral("locate")));
    EXPECT_EQ(p.switchValue(QStringLiteral("locate")), none);
    // Only one leading slash is taken off the asked name; "/pid" would remain here, which matches
    // no switch.
    EXPECT_FALSE(p.hasSwitch(QStringLiteral("//pid")));
}

TEST(QrCommandParse, ThirtyThirdSwitchStartsTheTrailingArgument)
{
    QString line;
    // Makes s0 to s33. The first 32 fill the switches up to s31, and the other two stay as raw
    // text, last blank included.
    for (int i = 0; i < 34; ++i)
        line += QStringLiteral("/s%1:%1 ").arg(i);
    QrCommandParse p;
    p.parse(line);
    EXPECT_EQ(p.switchCount(), 32);
    EXPECT_EQ(p.switchValue(QStringLiteral("s31")), v("31"));
    EXPECT_FALSE(p.hasSwitch(QStringLiteral("s32")));
    EXPECT_EQ(p.trailingArgument(), v("/s32:32 /s33:33 "));
}

TEST(QrCommandParse, LongLinesAreCutAt2047Characters)
{
    const QString value = QString(3000, QLatin1Char('x'));
    QrCommandParse p;
    p.parse(QStringLiteral("/pid:") + value);
    ASSERT_TRUE(p.switchValue(QStringLiteral("pid")).has_value());
    // "/pid:" uses 5 of the 2047 characters kept, which leaves 2042 of the 3000 for the value.
    EXPECT_EQ(p.switchValue(QStringLiteral("pid"))->size(), 2047 - 5);

    // The blanks fill the whole kept part, so "/late" is cut off and the line counts as blank.
    p.parse(QString(2047, QLatin1Char(' ')) + QStringLiteral("/late"));
    EXPECT_EQ(p.switchCount(), 0);
    EXPECT_EQ(p.trailingArgument(), none);
}

TEST(QrCommandParse, ParseReplacesTheEarlierResult)
{
    QrCommandParse p;
    p.parse(QStringLiteral("/a:1 /b:2 tail"));
    // This line has fewer switches and no tail, so leftovers of the first parse would show.
    p.parse(QStringLiteral("/c"));
    EXPECT_EQ(p.switchCount(), 1);
    EXPECT_FALSE(p.hasSwitch(QStringLiteral("a")));
    EXPECT_EQ(p.trailingArgument(), none);
}

TEST(QrCommandParse, LineRebuiltFromArgumentsParsesBackToTheSameSwitches)
{
    const struct
    {
        QStringList args;
        QString line;
    } rows[] = {
        {{"/pid:Tavlo", "/vid:3.2.1"}, "/pid:Tavlo /vid:3.2.1"},
        {{"/name:a b", "/x"}, "/name:\"a b\" /x"},
        {{"/pid:x", "free text"}, "/pid:x \"free text\""},
        {{"duvi://a?b=1"}, "duvi://a?b=1"},
    };
    for (const auto &row : rows) {
        // For a switch the quotes go round the value alone: with one in front of the slash, the
        // argument would parse as trailing text.
        EXPECT_EQ(QrCommandParse::lineFromArguments(row.args), row.line);
    }
    QrCommandParse p;
    p.parse(QrCommandParse::lineFromArguments({"/name:a b", "/vid:1", "free text"}));
    EXPECT_EQ(p.switchValue(QStringLiteral("name")), v("a b"));
    EXPECT_EQ(p.switchValue(QStringLiteral("vid")), v("1"));
    EXPECT_EQ(p.trailingArgument(), v("free text"));
}

// Random lines of the characters that steer the splitter; run under the
// sanitizer build this catches reads past the copy.
TEST(QrCommandParse, RandomLinesKeepTheInvariants)
{
    // NUL, U+00FF, a CJK character and both halves of a surrogate pair are
    // fed too (each picked on its own, so lone halves occur).
    const QString alphabet = QStringLiteral("/:\" \tab") + QChar(0) + QChar(0xFF) + QString::fromUtf8("中") +
                             QString::fromUtf8("\xF0\x9F\x98\x80");
    // Seven characters come from the first literal, then NUL, U+00FF, the CJK character and two
    // surrogate halves.
    ASSERT_EQ(alphabet.size(), 12);
    // The fixed seed gives the same lines on each run, so a failure can be repeated.
    QRandomGenerator rng(20240611);
    QrCommandParse p;
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 79, so empty lines occur too.
        const int len = int(rng.bounded(80));
        QString line;
        for (int i = 0; i < len; ++i)
            line += alphabet[int(rng.bounded(alphabet.size()))];
        p.parse(line);
        ASSERT_LE(p.switchCount(), QrCommandParse::kMaxSwitches);
        for (int i = 0; i < p.switchCount(); ++i) {
            const QString name = p.switchName(i);
            ASSERT_FALSE(name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char(':')));
            // Names can repeat in a random line; the value is then that of the first switch so
            // named, not necessarily of switch i.
            const auto value = p.switchValue(name);
            if (value) {
                ASSERT_FALSE(value->isEmpty());
            }
        }
        if (auto t = p.trailingArgument()) {
            ASSERT_FALSE(t->isEmpty());
        }
    }
}

}  // namespace
