// The answer string: its lines, their order and lettering, looking a line
// up, the box text rules, and restoring into fresh answer fields.
#include "provka/core/exam_record.h"
#include "provka/paper/model/answer_lines.h"
#include "provka/paper/model/paper_plan.h"
#include "testing/paper_text.h"

#include <gtest/gtest.h>

using namespace provka;
using provka::testing::PaperLine;

namespace {

// A question read for its view, with its answer fields; the controls side of
// restoring acts on the fields the way a view's controls do.
struct Question : AnswerControls {
    // Must be read before the answer fields, which are set up from it.
    QuestionData data;
    AnswerFields fields;
    std::array<bool, kMaxOptions> checked{};
    QString essayBox;
    std::array<QString, kMaxBlanks> blankBoxes;

    Question(const QString &line, int type, bool disrupt)
    {
        BuildFlags flags;
        flags.disrupt = disrupt;
        data = ReadQuestion(line, type, flags);
        fields = AnswerFields::For(data);
    }
    // The learner's actions.
    void click(int p)
    {
        // A tick box flips with each click, while a radio click sets its own entry and clears no
        // other. The tests here click each radio question once.
        checked[p] = data.inputs == ChoiceInputs::Check ? !checked[p] : true;
        // Both calls pass the position and the stored letter, so the fields can later answer in
        // displayed or in stored letters.
        if (data.inputs == ChoiceInputs::Check)
            fields.tick(p, checked[p], data.options[p].storedLetter);
        else
            fields.choose(p, data.options[p].storedLetter);
    }
    void type(const QString &text)
    {
        // The box keeps the guarded text, not the typed one, so both the box and the answer fields
        // see the "答:" prefix.
        essayBox = EssayGuardedText(text);
        fields.essayChanged(essayBox);
    }
    void typeBlank(int k, const QString &text)
    {
        blankBoxes[k] = text;
        fields.blankChanged(k, text);
    }
    // AnswerControls
    int positionCount() const override { return data.positions; }
    QString storedLetter(int p) const override { return data.options[p].storedLetter; }
    void select(int p) override
    {
        // A click on a ticked box would untick it, so restoring the same position twice must not
        // click again.
        if (!checked[p])
            click(p);
    }
    void setEssayText(const QString &text) override { type(text); }
    void setBlankText(int k, const QString &text) override { typeBlank(k, text); }
};

// Groups the fields by type code minus one, keeping the argument order within a type. The lists
// hold pointers, so the questions must outlive them.
AnswerLists Lists(std::initializer_list<Question *> questions)
{
    AnswerLists lists;
    for (Question *q : questions)
        lists[q->data.typeCode - 1].append(&q->fields);
    return lists;
}

TEST(AnswerLines, NotShuffledPaperGivesLinesInTypeOrder)
{
    Question q1(PaperLine("q1", 1, "B", "2", "s").options({"a", "b", "c"}), 1, false);
    Question q2(PaperLine("q2", 2, "AC", "2", "m").options({"a", "b", "c", "d"}), 2, false);
    Question q3(PaperLine("q3", 3, "A", "2", "t").options({"yes", "no"}), 3, false);
    Question q4(PaperLine("q4", 5, "x^y", "2", "b").blanks(3), 5, false);
    Question q5(PaperLine("q5", 4, "ref", "2", "e"), 4, false);
    q1.click(1);
    q2.click(0);
    q2.click(2);
    q4.typeBlank(0, "x");
    q4.typeBlank(1, "y");

    QStringList lines = {"header"};
    // The questions are passed in reverse to show that the order of lines comes from the types. q3
    // is unanswered and gives no line, while the untouched essay q5 still gives one with an empty
    // value.
    CollectAnswerLines(Lists({&q5, &q4, &q3, &q2, &q1}), false, lines);
    EXPECT_EQ(lines, (QStringList{"header", "Aq1=B", "Aq2=AC", "Bq4=x^y^^^^^^^^^^", "Bq5="}));
    // The question has three blanks, but the line carries all twelve box values, joined by eleven
    // separators.
    EXPECT_EQ(lines[3].count(u'^'), 11);
    // The last line also ends with a line break.
    EXPECT_EQ(AnswerStringText(lines), "header\r\nAq1=B\r\nAq2=AC\r\nBq4=x^y^^^^^^^^^^\r\nBq5=\r\n");

    // Answering the rest: every type, in the fixed order of types.
    Question q6(PaperLine("q6", 6, "BD", "2", "i").options({"a", "b", "c", "d"}), 6, false);
    // Case material takes no answer, so it must leave no line below. The essay sub-question c2 is
    // left empty and still writes "Bc2=".
    Question c0(PaperLine("c0", 7, "", "10", "material"), 7, false);
    Question c1(PaperLine("c1", 7, "A", "5", "sub").options({"a", "b", "c"}).sub("1"), 7, false);
    Question c2(PaperLine("c2", 7, "ref", "5", "sub").sub("4"), 7, false);
    q3.click(1);
    q5.type("答:a$b");
    q6.click(3);
    c1.click(2);
    // Collecting appends to the list, so it is started afresh with only the header.
    lines = {"header"};
    CollectAnswerLines(Lists({&q1, &q2, &q3, &q4, &q5, &q6, &c0, &c1, &c2}), false, lines);
    EXPECT_EQ(lines, (QStringList{"header", "Aq1=B", "Aq3=B", "Aq2=AC", "Bq4=x^y^^^^^^^^^^",
                                  "Bq5=答:a＄b", "Aq6=D", "Ac1=C", "Bc2="}));
}

TEST(AnswerLines, ShuffledChoicesCarryStoredLettersSorted)
{
    // Stored C shown at A: picking A sends C.
    Question single(PaperLine("s", 1, "C", "2", "s").options({"a", "b", "c", "d"}).order("CABD"), 1, true);
    single.click(0);
    // Stored B at D and stored A at C, both ticked: "AB".
    Question multi(PaperLine("m", 2, "AB", "2", "m").options({"a", "b", "c", "d"}).order("CDAB"), 2, true);
    multi.click(3);
    multi.click(2);
    Question sub(PaperLine("k", 7, "BD", "2", "m").options({"a", "b", "c", "d"}).order("DCBA").sub("2"), 7, true);
    // Under the order "DCBA" position 0 holds stored D and position 2 holds stored B. The line
    // must read "BD", sorted by letter and not by position.
    sub.click(0);
    sub.click(2);
    QStringList lines;
    CollectAnswerLines(Lists({&single, &multi, &sub}), true, lines);
    EXPECT_EQ(lines, (QStringList{"As=C", "Am=AB", "Ak=BD"}));
    // The displayed letters remain available next to the stored "AB" that was just collected.
    EXPECT_EQ(multi.fields.shownChoice(), "CD");

    // The same answers without shuffling carry displayed letters.
    lines.clear();
    // The flag given to the collector picks the lettering, not the one the question was read with.
    // Sub-question k, ticked at positions 0 and 2, now gives "AC" instead of "BD".
    CollectAnswerLines(Lists({&single, &multi, &sub}), false, lines);
    EXPECT_EQ(lines, (QStringList{"As=A", "Am=CD", "Ak=AC"}));
}

TEST(AnswerLines, TickingAndUntickingKeepsPositionOrder)
{
    Question m(PaperLine("m", 2, "BD", "2", "m").options({"a", "b", "c", "d"}), 2, false);
    // D is ticked before B, yet the answer reads "BD": letters follow the positions, not the order
    // of clicks.
    m.click(3);
    m.click(1);
    EXPECT_EQ(m.fields.shownChoice(), "BD");
    m.click(1);
    EXPECT_EQ(m.fields.shownChoice(), "D");
    EXPECT_TRUE(m.fields.answered());
    // Removing the last tick makes the question unanswered again, and a choice question in that
    // state writes no line at all.
    m.click(3);
    EXPECT_FALSE(m.fields.answered());
    QStringList lines;
    CollectAnswerLines(Lists({&m}), false, lines);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(AnswerLines, BoxTextRules)
{
    // The guard always yields text that starts with "答:". A prefix further along does not count:
    // in "x答:" the x gives way to a new prefix and the typed one stays. The last row shows that
    // the limit of 1000 characters applies after the prefix.
    const struct {
        QString typed, guarded;
    } guard[] = {
        {"答:abc", "答:abc"},
        {"答abc", "答:abc"},      // ":" deleted
        {":abc", "答:abc"},       // "答" deleted
        {"", "答:"},
        {"x答:", "答:答:"},
        {QString(2000, u'z'), "答:" + QString(1000, u'z')},
    };
    for (const auto &g : guard)
        EXPECT_EQ(EssayGuardedText(g.typed), g.guarded) << g.typed.left(20).toStdString();

    // Essays swap "$" for its full-width form. Blanks leave "$" alone but swap "^", because that
    // character separates the boxes in the answer line.
    EXPECT_EQ(EssayAnswerText("a$b$"), "a＄b＄");
    EXPECT_EQ(BlankAnswerText("a$b"), "a$b");
    EXPECT_EQ(BlankAnswerText("2^3"), "2＾3");

    // A "^" typed into a blank cannot shift the later blanks.
    Question b(PaperLine("b", 5, "", "2", "b").blanks(3), 5, false);
    b.typeBlank(0, "2^3");
    b.typeBlank(1, "y");
    QStringList lines;
    CollectAnswerLines(Lists({&b}), false, lines);
    EXPECT_EQ(lines, QStringList{"Bb=2＾3^y^^^^^^^^^^"});
    // The new question has the same identifier, since a line is found by kind letter plus
    // identifier.
    Question fresh(PaperLine("b", 5, "", "2", "b").blanks(3), 5, false);
    RestoreAnswer(fresh.fields, lines, false, fresh);
    // Restoring does not turn the full-width character back, so the learner sees the replaced
    // form.
    EXPECT_EQ(fresh.blankBoxes[0], "2＾3");
    EXPECT_EQ(fresh.blankBoxes[1], "y");
}

TEST(AnswerLines, FindingALine)
{
    // The list mixes a header without "=", two lines whose names differ only in case, a value
    // containing "=", and a line with an empty name.
    const QStringList lines = {"stu|col|exam|paper|sei|100", "AQ1=B", "aq1=C", "Bq2=x=y", "noequals", "=empty"};
    EXPECT_EQ(FindAnswerValue(lines, "Aq1").value_or("-"), "B");  // case-insensitive, first wins
    // Only the first "=" divides name from value, so the second one stays in the value.
    EXPECT_EQ(FindAnswerValue(lines, "bQ2").value_or("-"), "x=y");
    EXPECT_EQ(FindAnswerValue(lines, "").value_or("-"), "empty");
    // A line without "=" is never a match, even when the name equals the whole line. This keeps
    // the header from being read as an answer.
    EXPECT_FALSE(FindAnswerValue(lines, "stu|col|exam|paper|sei|100").has_value());
    EXPECT_FALSE(FindAnswerValue(lines, "Aq3").has_value());

    TExamVO record;
    // Each part gets a different value so that a swapped pair would show in the joined line.
    record.setStuID("S");
    record.setCollegeId("C");
    record.setExamId("E");
    record.setPaperId("P");
    record.setStuExamInfoId("I");
    record.setSecondSRemain("99");
    EXPECT_EQ(AnswerHeaderLine(record), "S|C|E|P|I|99");
}

// Every view kind answered, collected, restored into fresh fields of the same
// lettering, and collected again: the same lines.
TEST(AnswerLines, RestoreRoundTripInBothLetterings)
{
    for (bool disrupt : {false, true}) {
        // Builds the same eleven questions anew on each call. They are held by pointer so that the
        // addresses stored in the answer lists stay valid while the vector grows or is moved.
        auto make = [disrupt]() {
            std::vector<std::unique_ptr<Question>> qs;
            qs.push_back(std::make_unique<Question>(PaperLine("s", 1, "C", "1", "s").options({"a", "b", "c", "d"}).order("DCBA"), 1, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("t", 3, "B", "1", "t").options({"y", "n"}).order("BA"), 3, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("m", 2, "AD", "1", "m").options({"a", "b", "c", "d", "e"}).order("EDCBA"), 2, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("b", 5, "", "1", "b").blanks(4), 5, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("e", 4, "", "1", "e"), 4, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("i", 6, "B", "1", "i").options({"a", "b", "c", "d"}).order("BADC"), 6, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("c", 7, "", "1", "material"), 7, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("c1", 7, "A", "1", "k").options({"a", "b", "c"}).order("CAB").sub("1"), 7, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("c2", 7, "AB", "1", "k").options({"a", "b", "c", "d"}).order("DCBA").sub("6"), 7, disrupt));
            qs.push_back(std::make_unique<Question>(PaperLine("c3", 7, "A", "1", "k").options({"y", "n"}).order("BA").sub("3"), 7, disrupt));
            // Identifiers outside letters, digits and "_" are kept as they are.
            qs.push_back(std::make_unique<Question>(PaperLine("c-4.中 x", 7, "", "1", "k").sub("4"), 7, disrupt));
            return qs;
        };
        // Collects in the lettering the questions were read with, as a paper does when saved and
        // reopened.
        auto collect = [disrupt](const std::vector<std::unique_ptr<Question>> &qs) {
            AnswerLists lists;
            for (const auto &q : qs)
                lists[q->data.typeCode - 1].append(&q->fields);
            QStringList lines = {"S|C|E|P|I|60"};
            CollectAnswerLines(lists, disrupt, lines);
            return lines;
        };
        auto answered = make();
        // Position 1 under the order "DCBA" holds stored C, so this line is "As=C" when shuffled
        // and "As=B" when not.
        answered[0]->click(1);
        answered[1]->click(0);
        answered[2]->click(0);
        answered[2]->click(4);
        answered[3]->typeBlank(0, "one");
        // Filling the first and the last of four blanks checks that the empty ones between them
        // keep their places.
        answered[3]->typeBlank(3, "four");
        // Holds a line break and a "$". The lines stay a list here, so the break does not split
        // the essay into two entries.
        answered[4]->type("答:line1\r\nline2 $5");
        answered[5]->click(2);
        answered[7]->click(2);
        answered[8]->click(1);
        answered[8]->click(3);
        answered[9]->click(1);
        answered[10]->type("答:case essay");
        const QStringList lines = collect(answered);
        // Ten answer lines and the header: index 6 is the case material, the one question that
        // writes nothing.
        ASSERT_EQ(lines.size(), 11) << lines.join('\n').toStdString();

        auto restored = make();
        // Each question looks up its own line, so the order of restoring doesn't matter.
        for (auto &q : restored)
            RestoreAnswer(q->fields, lines, disrupt, *q);
        // Text replaced on the first collection must pass through the second unchanged, or the
        // lines would differ.
        EXPECT_EQ(collect(restored), lines) << "disrupt " << disrupt;
        for (size_t i = 0; i < restored.size(); ++i) {
            // Equal lines alone would not prove that the same boxes are ticked, so positions,
            // displayed letters and the answered state are compared as well.
            EXPECT_EQ(restored[i]->checked, answered[i]->checked) << "view " << i << " disrupt " << disrupt;
            EXPECT_EQ(restored[i]->fields.shownChoice(), answered[i]->fields.shownChoice()) << i;
            EXPECT_EQ(restored[i]->fields.answered(), answered[i]->fields.answered()) << i;
        }
        EXPECT_EQ(restored[4]->essayBox, "答:line1\r\nline2 ＄5");
        // Case views come last in the order of types, and this one is the last of them. Its
        // identifier contains a hyphen, a dot, a Chinese character and a space.
        EXPECT_EQ(lines.last(), "Bc-4.中 x=答:case essay");
        EXPECT_EQ(restored[3]->blankBoxes[3], "four");
    }
}

TEST(AnswerLines, RestoreIgnoresMissingAndForeignValues)
{
    Question s(PaperLine("s", 1, "A", "1", "s").options({"a", "b", "c"}), 1, false);
    // None of the three lines may reach the question: choice answers use the "A" prefix, an empty
    // value selects nothing, and the third belongs to another identifier.
    RestoreAnswer(s.fields, {"Bs=A", "As=", "Ax=B"}, false, s);  // wrong kind, empty, other id
    EXPECT_FALSE(s.fields.answered());
    RestoreAnswer(s.fields, {"As=Z"}, false, s);  // no such position: nothing selected
    // Compares with an array of all false, so no position may be ticked.
    EXPECT_EQ(s.checked, (std::array<bool, kMaxOptions>{}));
    Question b(PaperLine("b", 5, "", "1", "b").blanks(2), 5, false);
    // A value of nothing but separators means that all boxes are empty, which leaves the question
    // unanswered.
    RestoreAnswer(b.fields, {"Bb=^^^^^^^^^^^"}, false, b);
    EXPECT_FALSE(b.fields.answered());
    // A value without separators fills the first box, and the boxes it does not reach stay empty.
    RestoreAnswer(b.fields, {"Bb=only"}, false, b);  // fewer pieces than blanks
    EXPECT_EQ(b.blankBoxes[0], "only");
    EXPECT_EQ(b.blankBoxes[1], "");
}

}  // namespace
