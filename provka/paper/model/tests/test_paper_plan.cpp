// Sections, headings, numbering, option order and the reference answer in
// both letterings.
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/paper_plan.h"
#include "testing/paper_text.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace provka;
using provka::testing::PaperLine;

namespace {

// Checks how typed question lines become a paper plan: sections with headings, numbered stems,
// options in shown order and the answer in stored and shown letters. The helpers build small
// papers, which PlanPaper turns into sections following typeOrder. ReadQuestion is also called
// directly, to examine a single line without the numbering that PlanPaper adds. Both raise
// PaperError for a number they need and cannot read.
TypeLines Lines(std::initializer_list<std::pair<int, QStringList>> byType)
{
    TypeLines lines;
    // Codes count from 1 and must be given that way, since the index is the code less one. Types
    // not listed keep an empty list, which PlanPaper treats as having no questions.
    for (const auto &[code, list] : byType)
        lines[code - 1] = list;
    return lines;
}

// Makes n single-choice lines with three options, answer A and one shared score, so a heading's
// total is n times that score. The score is text so that a test can pass an unreadable one.
QStringList Singles(int n, const QString &score = "2")
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list.append(PaperLine("s" + QString::number(i), 1, "A", score, "single " + QString::number(i)).options({"a", "b", "c"}));
    return list;
}

QStringList Headings(const PaperPlan &plan)
{
    QStringList list;
    for (const SectionPlan &s : plan.sections)
        list.append(s.heading);
    return list;
}

TEST(PaperPlan, SectionOrderFollowsTypeOrderWithGapsAndNeverVisitsTheLastItem)
{
    // Types 1 and 2 alone have questions, so any other code in typeOrder exercises the gaps in the
    // numerals.
    const TypeLines lines = Lines({{1, Singles(1)},
                                   {2, {PaperLine("m1", 2, "AB", "4", "multi").options({"a", "b", "c", "d"})}}});
    // The numeral comes from the item's place in typeOrder, not from a count of built sections.
    // "4,5,6,2," passes three types without questions, so type 2 gets the fourth numeral. Empty
    // and repeated items use up a place as well: in "1,1,2," the second 1 builds nothing, yet type
    // 2 becomes the third section.
    const struct {
        QString typeOrder;
        QStringList numeralsAndTypes;
    } cases[] = {
        {"1,2,", {"一1", "二2"}},
        {"2,1,", {"一2", "二1"}},
        {"1,2", {"一1"}},            // the last item is never visited
        {"3,1,", {"二1"}},           // no true/false questions: no section one
        {"4,5,6,2,", {"四2"}},
        {"1", {}},
        {"", {}},
        {",1,", {"二1"}},
        {"1,1,2,", {"一1", "三2"}},  // a type named twice is built once
        {" 1,2,", {"二2"}},          // items are compared as written
    };
    for (const auto &c : cases) {
        const PaperPlan plan = PlanPaper(lines, c.typeOrder, {});
        QStringList got;
        // Numeral and type code are joined into one string, so a single list comparison covers
        // order, numbering and type.
        for (const SectionPlan &s : plan.sections)
            got.append(s.numeral + QString::number(s.typeCode));
        EXPECT_EQ(got, c.numeralsAndTypes) << c.typeOrder.toStdString();
    }
}

TEST(PaperPlan, HeadingsCarryCountsScoresAndTotals)
{
    // The sections total their scores differently. Choice sections multiply count by score, 3 x
    // 1.5 = 4.5, and name the score per question. Essay scores may differ, so they are added, 10 +
    // 15 = 25, with the blanks around " 15 " ignored.
    const TypeLines lines = Lines({
        {1, Singles(5)},
        {2, {PaperLine("m1", 2, "AB", "1.5", "m").options({"a", "b"}), PaperLine("m2", 2, "A", "1.5", "m"),
             PaperLine("m3", 2, "A", "1.5", "m")}},
        {4, {PaperLine("e1", 4, "ref", "10", "essay"), PaperLine("e2", 4, "ref", " 15 ", "essay")}},
        {5, {PaperLine("b1", 5, "x", "2.5", "blank").blanks(2)}},
        {7, {PaperLine("c1", 7, "", "20", "case one"), PaperLine("c1a", 7, "A", "10", "sub").sub("1"),
             PaperLine("c2", 7, "", "12.5", "case two"), PaperLine("c2a", 7, "B", "12.5", "sub").sub("3")}},
    });
    const PaperPlan plan = PlanPaper(lines, "1,2,4,5,7,", {});
    EXPECT_EQ(Headings(plan), (QStringList{
                                  "一、单选题 (共 5 题，每题 2 分，共 10 分)",
                                  "二、多选题 (共 3 题，每题 1.5 分，共 4.5 分)",
                                  "三、简答/论述题 (共 2 题，共 25 分)",
                                  "四、填空题 (共 1 题，共 2.5 分)",
                                  "五、案例分析题 (共 2 题，共 32.5 分)",
                              }));
    // Lines of type 7 without a sub-type are the case materials, and they alone are counted and
    // added: 20 + 12.5 = 32.5. Adding the sub-questions' 10 and 12.5 as well would count the same
    // points twice.
    EXPECT_EQ(plan.caseCount, 2);
    EXPECT_DOUBLE_EQ(plan.caseTotal, 32.5);
    EXPECT_DOUBLE_EQ(plan.essayTotal, 25);
}

TEST(PaperPlan, ScoreThatIsNoNumberRaises)
{
    EXPECT_THROW(PlanPaper(Lines({{1, Singles(2, "two")}}), "1,", {}), PaperError);
    EXPECT_THROW(PlanPaper(Lines({{4, {PaperLine("e", 4, "", "x", "s")}}}), "4,", {}), PaperError);
    // The score is readable here; the line fails because a fill-in question must also state how
    // many blanks it has.
    EXPECT_THROW(PlanPaper(Lines({{5, {PaperLine("b", 5, "", "1", "s")}}}), "5,", {}), PaperError);  // no blank count
    // A type left out of typeOrder is not read at all.
    EXPECT_NO_THROW(PlanPaper(Lines({{4, {PaperLine("e", 4, "", "x", "s")}}}), "1,", {}));
}

TEST(PaperPlan, QuestionsAreNumberedAcrossSectionsAndCasesByParenNumerals)
{
    // Two materials with three sub-questions between them. A material starts a new case, and the
    // sub-questions after it belong to it, so the order of the lines carries the grouping.
    QStringList cases = {PaperLine("c1", 7, "", "10", "  first material "), PaperLine("c1a", 7, "A", "5", "sub a").sub("1"),
                         PaperLine("c1b", 7, "ref", "5", "sub b").sub("4"), PaperLine("c2", 7, "", "10", "second material"),
                         PaperLine("c2a", 7, "AB", "10", "sub c").sub("6")};
    const TypeLines lines = Lines({{1, Singles(11)}, {3, {PaperLine("t1", 3, "A", "1", "  tf  ")}}, {7, cases}});
    const PaperPlan plan = PlanPaper(lines, "1,3,7,", {});
    ASSERT_EQ(plan.sections.size(), 3);
    // The running number continues across sections: eleven singles take 1 to 11, the true/false
    // question takes 12 and the sub-questions take 13 to 15. Materials use no number from this
    // sequence.
    EXPECT_EQ(plan.sections[0].questions[0].stemText, "1、single 1  [2分]");
    const QString twelfth = plan.sections[1].questions[0].stemText;
    EXPECT_TRUE(twelfth.startsWith("12、")) << twelfth.toStdString();
    EXPECT_TRUE(twelfth.endsWith("分]")) << twelfth.toStdString();

    const auto &c = plan.sections[2].questions;
    EXPECT_EQ(c[0].stemText, "(一)、 first material  [10分]");
    EXPECT_EQ(c[1].stemText, "13、sub a  [5分]");
    EXPECT_EQ(c[2].stemText, "14、sub b  [5分]");
    EXPECT_EQ(c[3].stemText, "(二)、 second material  [10分]");
    EXPECT_EQ(c[4].stemText, "15、sub c  [10分]");
    EXPECT_EQ(c[4].flagTX, "2");  // indefinite sub-questions are handled as multiple choice
    EXPECT_EQ(c[2].flagTX, "4");

    // One case: the material keeps its text, unnumbered.
    const PaperPlan single = PlanPaper(Lines({{7, cases.mid(0, 3)}}), "7,", {});
    // The first three lines hold a single material. Its stem also ends in ten blanks, which the
    // exact comparison includes.
    EXPECT_EQ(single.sections[0].questions[0].stemText, "first material  [10分]          ");
    EXPECT_EQ(single.sections[0].questions[1].stemText, "1、sub a  [5分]");
}

// One row of the shuffling table. The order text names, for each shown position, the stored option
// that goes there; the two expected values are that order after fallbacks and the answer
// re-lettered by position.
struct OrderCase {
    const char *name;
    int type;
    QString subType;
    QString answer;
    QString order;
    bool disrupt;
    QString storedAtPositions;  // hidden letter label of each shown position
    QString jiemian;
};

TEST(PaperPlan, OptionOrderAndDisplayedAnswer)
{
    // The shown answer is found by looking up where each stored letter landed. With DABC, stored B
    // sits at C and stored D at A, so BD becomes CA and is sorted to AC. A letter that landed
    // nowhere adds nothing. A missing or unusable order letter falls back to the position's own
    // letter: "B" alone gives BB for true/false, so stored A is not found and the shown answer is
    // empty.
    const OrderCase cases[] = {
        {"not shuffled", 1, "", "B", "CBAD", false, "ABCD", "B"},
        {"stored B stays at B", 1, "", "B", "CBAD", true, "CBAD", "B"},
        {"stored B shown at A", 1, "", "B", "BCAD", true, "BCAD", "A"},
        {"multiple BD shown at C and A", 2, "", "BD", "DABC", true, "DABC", "AC"},
        {"answer without its option", 1, "", "E", "BCAD", true, "BCAD", ""},
        {"true/false reads two letters", 3, "", "A", "BAC", true, "BA", "B"},
        {"true/false with one letter", 3, "", "A", "B", true, "BB", ""},
        {"true/false without letters", 3, "", "B", "", true, "AB", "B"},
        {"letters outside A-G keep the stored order", 1, "", "C", "xZC", true, "ABCD", "C"},
        {"lower-case letters are outside", 1, "", "A", "cab", true, "ABCD", "A"},
        {"case single", 7, "1", "C", "CAB", true, "CABD", "A"},
        {"case indefinite", 7, "6", "CD", "DCBA", true, "DCBA", "AB"},
    };
    for (const auto &c : cases) {
        PaperLine line("q", c.type, c.answer, "1", "stem");
        line.options({"a", "b", "c", "d"}).order(c.order).sub(c.subType);
        // The shared setup fills four options; true/false questions use two, so fields 7 and 8 are
        // emptied again.
        if (c.type == 3)
            line.set(7, "").set(8, "");
        BuildFlags flags;
        flags.disrupt = c.disrupt;
        const QuestionData q = ReadQuestion(line, c.type, flags);
        QString stored;
        // Options that are not present are skipped, so the collected string lists what would be
        // shown, in shown order.
        for (int p = 0; p < q.positions; ++p)
            if (q.options[p].present)
                stored += q.options[p].storedLetter;
        EXPECT_EQ(stored, c.storedAtPositions) << c.name;
        EXPECT_EQ(q.jiemianDaAn, c.jiemian) << c.name;
        // Shuffling must leave the stored answer alone; only the shown one is re-lettered.
        EXPECT_EQ(q.sjDaAn, c.answer) << c.name;
    }
}

TEST(PaperPlan, OptionsShownTextsAndMissingFields)
{
    // Single choice: A to C always, D beside C when field 8 is set.
    QuestionData q = ReadQuestion(PaperLine("q", 1, "A", "1", "s").set(5, "A_x_y").set(6, "B_"), 1, {});
    // The caption takes the part between the first and second underscore, so the "y" of "A_x_y" is
    // not shown.
    EXPECT_EQ(q.optionCaption(0), " A、x");
    EXPECT_EQ(q.optionCaption(1), " B、");
    EXPECT_EQ(q.optionCaption(2), " C、");  // missing field: an empty option with its letter
    EXPECT_TRUE(q.options[2].present);
    EXPECT_FALSE(q.options[3].present);
    q = ReadQuestion(PaperLine("q", 1, "A", "1", "s").options({"a", "b", "c", "d"}), 1, {});
    EXPECT_TRUE(q.options[3].present);
    EXPECT_FALSE(q.options[4].present);

    // Multiple choice: A to D always; G when its field exists.
    q = ReadQuestion(PaperLine("q", 2, "A", "1", "s").set(11, "G_g"), 2, {});
    // Presence is decided per option, so G can appear while E and F are absent. LayoutChoiceGrid
    // handles such gaps with null cells.
    const bool expected[] = {true, true, true, true, false, false, true};
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(q.options[p].present, expected[p]) << p;
    EXPECT_EQ(q.optionCaption(6), " G、g");

    // Image options only in the image variants.
    const QString img = "<img src=\"http://127.0.0.1/a.png\" width=\"192px\" height=\"120px\">";
    PaperLine withImage("q", 1, "A", "1", "s");
    withImage.set(5, "A_" + img).image(img);
    BuildFlags images;
    images.images = true;
    EXPECT_TRUE(ReadQuestion(withImage, 1, images).options[0].isImage);
    EXPECT_EQ(ReadQuestion(withImage, 1, images).stemImage, img);
    // Without the images flag, the same line yields a plain option and no stem picture, although
    // the markup is still in its fields.
    EXPECT_FALSE(ReadQuestion(withImage, 1, {}).options[0].isImage);
    EXPECT_EQ(ReadQuestion(withImage, 1, {}).stemImage, "");
    // Essay and blank views always handle their stem picture.
    EXPECT_EQ(ReadQuestion(PaperLine("e", 4, "", "1", "s").image(img), 4, {}).stemImage, img);
}

TEST(PaperPlan, QuestionLineFieldsAreReadAsWritten)
{
    // A line ending in "|" has an empty last field; identifiers keep every character.
    const QuestionData q = ReadQuestion("a-b.c 1|1| B |2|stem|A_x|B_y|C_z||||||||analysis|", 1, {});
    // The identifier keeps its inner blank, dash and dot, while the answer " B " is trimmed before
    // it is looked up among the options.
    EXPECT_EQ(q.questionId, "a-b.c 1");
    EXPECT_EQ(q.sjDaAn, "B");
    EXPECT_EQ(q.jiemianDaAn, "B");
    EXPECT_EQ(q.analysis, "analysis");
    // Read on its own, a question has no number yet, so the stem starts with the bare separator.
    EXPECT_EQ(q.stemText, "、stem  [2分]          ");

    const QuestionData b = ReadQuestion(PaperLine("b", 5, "x", "1", "s").blanks(40), 5, {});
    // A blank count above the limit is cut to 12 instead of raising an error; text that is no
    // integer raises PaperError.
    EXPECT_EQ(b.blankCount, 12);
    EXPECT_THROW(ReadQuestion(PaperLine("b", 5, "x", "1", "s").set(14, "five"), 5, {}), PaperError);
}

// Stems, reference answers and analyses that begin with a double quote are
// common in Chinese papers; they must move no later field, in any type,
// shuffled or not.
TEST(PaperPlan, QuotedTextsMoveNoField)
{
    // Each row gives a type with its expected results. The order used for most types is ACBD,
    // which swaps B and C: stored B is shown at C, and AC turns into AB. True/false uses BA, so
    // stored A is shown at B. Essay and fill-in answers are free text and come back unchanged.
    const struct {
        const char *name;
        int type;
        QString sub;
        QString answer;
        bool disrupt;
        QString flagTX;
        QString jiemian;
        int blanks;
    } cases[] = {
        {"single", 1, "", "B", false, "", "B", 0},
        {"single shuffled", 1, "", "B", true, "", "C", 0},
        {"multiple", 2, "", "AC", false, "", "AC", 0},
        {"multiple shuffled", 2, "", "AC", true, "", "AB", 0},
        {"true/false", 3, "", "A", false, "", "A", 0},
        {"true/false shuffled", 3, "", "A", true, "", "B", 0},
        {"essay", 4, "", "\"两票\"指工作票和操作票", false, "", "\"两票\"指工作票和操作票", 0},
        {"blank", 5, "", "\"两票\"^x", false, "", "\"两票\"^x", 3},
        {"indefinite shuffled", 6, "", "AC", true, "", "AB", 0},
        {"case material", 7, "", "", false, "0", "", 0},
        {"case single shuffled", 7, "1", "B", true, "1", "C", 0},
        {"case multiple", 7, "2", "AC", false, "2", "AC", 0},
        {"case true/false shuffled", 7, "3", "A", true, "3", "B", 0},
        {"case essay", 7, "4", "\"参考\"", false, "4", "\"参考\"", 0},
    };
    for (const auto &c : cases) {
        PaperLine line("q1", c.type, c.answer, "2", "\"三违\"是指");
        // Essays, fill-in questions, case materials and essay sub-questions have no options, so
        // fields 5 to 8 are left as they are for them.
        const bool choice = c.type <= 3 || c.type == 6 || c.sub == "1" || c.sub == "2" || c.sub == "3";
        if (choice)
            line.set(5, "A_\"甲\"").set(6, "B_\"乙_丙\"").set(7, "C_\"丁\"").set(8, "D_戊");
        line.sub(c.sub).analysis("\"解析\"").order(c.type == 3 || c.sub == "3" ? "BA" : "ACBD");
        if (c.type == 5)
            line.blanks(c.blanks);
        BuildFlags flags;
        flags.disrupt = c.disrupt;
        QuestionData q;
        // The variable is declared outside the macro because the checks below still need it. A
        // throw ends the test here, since the later checks would then compare a default object.
        ASSERT_NO_THROW(q = ReadQuestion(line, c.type, flags)) << c.name;
        EXPECT_EQ(q.questionId, "q1") << c.name;
        EXPECT_EQ(q.scoreText, "2") << c.name;
        // The number prefix and trailing blanks vary with the type, so the stem is searched for
        // the common part instead of compared whole.
        EXPECT_TRUE(q.stemText.contains("\"三违\"是指  [2分]")) << c.name << " " << q.stemText.toStdString();
        EXPECT_EQ(q.flagTX, c.flagTX) << c.name;
        EXPECT_EQ(q.sjDaAn, c.answer) << c.name;
        EXPECT_EQ(q.jiemianDaAn, c.jiemian) << c.name;
        EXPECT_EQ(q.analysis, "\"解析\"") << c.name;
        EXPECT_EQ(q.blankCount, c.blanks) << c.name;
        if (choice) {
            // Option texts keep their own quote rule: quoted, with "_" inside.
            const QString order = !c.disrupt ? "ABCD" : q.positions == 2 ? "BA" : "ACBD";
            // Keyed by stored letter, so an expected text can be found wherever shuffling put it.
            // The surrounding quotes are gone, and the underscore inside the second text has not
            // split it.
            const QMap<QString, QString> texts{{"A", "甲"}, {"B", "乙_丙"}, {"C", "丁"}, {"D", "戊"}};
            // Both limits are needed: a question may have more positions than the four letters
            // listed here, and true/false has two.
            for (int p = 0; p < q.positions && p < order.size(); ++p) {
                EXPECT_EQ(q.options[p].storedLetter, order.mid(p, 1)) << c.name << " " << p;
                EXPECT_EQ(q.options[p].text, texts.value(order.mid(p, 1))) << c.name << " " << p;
            }
        }
    }
}

}  // namespace
