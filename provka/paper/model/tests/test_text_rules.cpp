// Splitting rules and the small text rules of the paper format.
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/splitters.h"
#include "provka/paper/model/text_rules.h"

#include <gtest/gtest.h>

using namespace provka;

namespace {

// Pins the text rules that the paper format rests on: four ways of splitting, letter sorting,
// numerals, trimming and score conversion. The functions map text to a value, so most checks are
// tables run through a loop, and a failed row is reported without stopping the others. SplitCase
// is the row shared by the splitter tables. The splitters differ chiefly in how they treat quotes
// and empty items, and the same kinds of input recur across the tables to show it.
struct SplitCase {
    const char *name;
    QString text;
    QStringList expected;
};

TEST(Splitters, HeaderItemsDropEmptyItemsAndKeepQuotedStretches)
{
    // A quote may open in the middle of an item, as in "it's", and protects bars until the same
    // kind of quote returns. The quotes stay in the result. An unclosed one swallows line breaks
    // as well as bars.
    const SplitCase cases[] = {
        {"plain", "a|b|c", {"a", "b", "c"}},
        {"empty items dropped", "||a||b|", {"a", "b"}},
        {"line breaks separate", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"double quotes keep bars", "x|\"a|b\"|y", {"x", "\"a|b\"", "y"}},
        {"single quotes keep bars", "x|it's|a|b'|y", {"x", "it's|a|b'", "y"}},
        {"other quote inside", "'a\"|b'|c", {"'a\"|b'", "c"}},
        {"unterminated quote runs to the end", "a|\"b|c\r\nd", {"a", "\"b|c\r\nd"}},
        {"empty", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitHeaderItems(c.text), c.expected) << c.name;
}

TEST(Splitters, StrictDelimitedListKeepsEmptyFieldsAndUnquotes)
{
    // Here a quote counts only at the start of a field, where it is removed and a doubled one
    // becomes a single quote. Empty text gives no fields at all, while a lone bar gives two empty
    // ones.
    const SplitCase cases[] = {
        {"empty fields kept", "a||b", {"a", "", "b"}},
        {"trailing delimiter gives empty last field", "a|b|", {"a", "b", ""}},
        {"leading delimiter", "|a", {"", "a"}},
        {"lone delimiter", "|", {"", ""}},
        {"empty text", "", {}},
        {"blanks are kept", " a | b ", {" a ", " b "}},
        {"quoted field keeps delimiter", "a|\"b|c\"|d", {"a", "b|c", "d"}},
        {"doubled quote", "\"say \"\"hi\"\"\"|x", {"say \"hi\"", "x"}},
        {"text after closing quote is its own field", "\"ab\"cd|e", {"ab", "cd", "e"}},
        {"unterminated quote runs to the end", "a|\"b|c", {"a", "b|c"}},
        {"quote inside a field is plain", "a\"b|c", {"a\"b", "c"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitLineForSorting(c.text), c.expected) << c.name;

    // The same rules with the underscore as delimiter. An empty field gives an empty list, so a
    // caller must check the size before taking the letter or the text.
    const SplitCase options[] = {
        {"letter and text", "A_x", {"A", "x"}},
        {"text after a second underscore", "A_x_y", {"A", "x", "y"}},
        {"quoted text keeps underscore", "B_\"snake_case\"", {"B", "snake_case"}},
        {"no text", "C_", {"C", ""}},
        {"missing field", "", {}},
    };
    for (const auto &c : options)
        EXPECT_EQ(SplitOptionField(c.text), c.expected) << c.name;
}

// Question lines are split at every "|": a field that begins with a quote
// (a quoted stem, reference answer or analysis) moves no later field.
TEST(Splitters, QuestionLineSplitsAtEveryBarWhateverTheQuotes)
{
    // Quotes have no meaning here. The row with "a|b" in quotes gives four fields, where
    // SplitLineForSorting would keep the quoted part together and give three.
    const SplitCase cases[] = {
        {"empty fields kept", "a||b", {"a", "", "b"}},
        {"trailing bar gives empty last field", "a|b|", {"a", "b", ""}},
        {"leading bar", "|a", {"", "a"}},
        {"empty text", "", {}},
        {"quoted stem stays one field", "q|1|A|2|\"三违\"是指|A_x", {"q", "1", "A", "2", "\"三违\"是指", "A_x"}},
        {"quote spanning bars splits anyway", "q|\"a|b\"|c", {"q", "\"a", "b\"", "c"}},
        {"unterminated quote", "q|\"ab|c", {"q", "\"ab", "c"}},
        {"doubled quotes kept as written", "\"\"x\"\"|y", {"\"\"x\"\"", "y"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitQuestionLine(c.text), c.expected) << c.name;
}

TEST(TextRules, SplitByTextKeepsEveryPiece)
{
    // The separator may be longer than one character. Empty text yields an empty list, not a list
    // with one empty piece.
    const struct {
        QString text, separator;
        QStringList expected;
    } cases[] = {
        {"a|", "|", {"a", ""}},
        {"", "|", {}},
        {"a^^b", "^", {"a", "", "b"}},
        {"^", "^", {"", ""}},
        {"x::y::", "::", {"x", "y", ""}},
        {"abc", "^", {"abc"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitByText(c.text, c.separator), c.expected) << c.text.toStdString();
}

TEST(TextRules, LettersNumeralsAndOptionFields)
{
    EXPECT_EQ(SortLetters("DBCA"), "ABCD");
    // Repeated letters are kept, so the length does not change; the random test relies on this.
    EXPECT_EQ(SortLetters("CAC"), "ACC");
    EXPECT_EQ(SortLetters(""), "");

    const QStringList numerals = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(ChineseNumeral(n), numerals[n - 1]);
    EXPECT_EQ(ParenNumeral(1), "(一)");
    EXPECT_EQ(ParenNumeral(10), "(十)");
    EXPECT_EQ(ChineseNumeral(12), "十二");
    EXPECT_EQ(ChineseNumeral(20), "二十");
    // Zero and negative numbers have no numeral and give empty text; the parenthesised form then
    // omits its brackets too.
    EXPECT_EQ(ChineseNumeral(0), "");
    EXPECT_EQ(ParenNumeral(-3), "");

    // The field is the letter's distance from A plus 5, so G gives 6 + 5 = 11. Zero can stand for
    // "no option" because field 0 of a question line holds the identifier.
    const struct {
        QString letter;
        int field;
    } fields[] = {{"A", 5}, {"B", 6}, {"C", 7}, {"D", 8}, {"E", 9}, {"F", 10}, {"G", 11},
                  {"H", 0}, {"a", 0}, {"", 0},  {"AB", 0}};
    for (const auto &f : fields)
        EXPECT_EQ(OptionFieldOfLetter(f.letter), f.field) << f.letter.toStdString();
}

TEST(TextRules, TrimBlanksTouchesOnlyControlsAndSpaces)
{
    EXPECT_EQ(TrimBlanks(" \t\r\nab c \x01"), "ab c");
    // The ideographic space is content here. QString::trimmed would remove it, so it cannot
    // replace this function.
    EXPECT_EQ(TrimBlanks(QStringLiteral("\u3000题\u3000")), QStringLiteral("\u3000题\u3000"));
}

TEST(TextRules, ScoresParseAndFormatShortest)
{
    const struct {
        QString text;
        double value;
    } numbers[] = {{"2", 2}, {" 2.5 ", 2.5}, {"0.5", 0.5}, {"10", 10}, {"-1", -1}};
    for (const auto &n : numbers)
        EXPECT_DOUBLE_EQ(ParseScore(n.text), n.value) << n.text.toStdString();
    // Qt's own conversion accepts "inf" and "nan", so these need a separate refusal: one such
    // score would spoil any total it is added to.
    for (const QString bad : {"", "abc", "1,5", "2分", "inf", "nan", "0x10"})
        EXPECT_THROW(ParseScore(bad), PaperError) << bad.toStdString();

    EXPECT_EQ(FormatScore(2.0 * 5), "10");
    EXPECT_EQ(FormatScore(1.5 * 3), "4.5");
    // The sum is stored as 0.30000000000000004, so the formatting has to round before it drops
    // trailing zeros.
    EXPECT_EQ(FormatScore(0.1 + 0.2), "0.3");
    EXPECT_EQ(FormatScore(85), "85");
    EXPECT_EQ(FormatScore(87.5), "87.5");
    EXPECT_EQ(FormatScore(0), "0");
}

}  // namespace
