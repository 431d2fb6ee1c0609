// Random paper texts through the splitters, SplitPaperLines and the model
// side of the section build: no crash, no hang, only PaperError escapes,
// and the splitters keep their invariants. Bounded by iterations and time.
#include "provka/paper/model/answer_lines.h"
#include "provka/paper/model/judging.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/paper_plan.h"
#include "provka/paper/model/splitters.h"
#include "provka/paper/model/text_rules.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <random>

using namespace provka;

namespace {

// Feeds generated text to the splitters and then to the whole chain from paper lines to scores.
// RandomText assembles strings from pieces that matter to the format, driven by a seeded
// generator, so a failing run can be repeated. The first test compares each split with its input.
// The second plans a paper, fills in answers, collects the answer lines and scores them, counting
// a PaperError as an acceptable outcome.
class RandomText {
public:
    explicit RandomText(uint32_t seed) : m_rng(seed) {}

    // Gives 0 to n - 1. n must be above zero, because the remainder by zero is undefined.
    int below(int n) { return int(m_rng() % uint32_t(n)); }

    // Texts made of the characters and pieces the format gives meaning to.
    QString text(int maxPieces)
    {
        // The bar is listed three times to make field breaks more frequent. A null character, a
        // lone surrogate, an ideographic space and a number too large for an int cover awkward
        // values.
        static const QStringList pieces = {
            "|", "|", "|", "_", "\"", "'", "\r", "\n", "\r\n", ",", "^", "=", "$", " ", "\t", "0", "1", "2",
            "3", "4", "5", "6", "7", "8", "-1", "12", "99999999999", "1.5", "A", "B", "C", "D", "G", "H", "AB",
            "CBAD", "答:", "题", "<img src=\"http://127.0.0.1/x.png\" width=\"192px\" height=\"120px\">", "<img",
            "x", QString(QChar(0)), QString(QChar(0xD800)), "\u3000"};
        QString out;
        const int n = below(maxPieces + 1);
        for (int i = 0; i < n; ++i)
            out += pieces[below(int(pieces.size()))];
        return out;
    }

    // A question line of plausible shape with random fields.
    QString line()
    {
        QStringList f;
        // Between 0 and 18 fields, so short lines and even an empty one occur. A field's random
        // text may itself contain bars, which shifts the fields after it.
        const int fields = below(19);
        for (int i = 0; i < fields; ++i) {
            // Three times in four the type is a digit from 0 to 8. Both ends lie outside the valid
            // codes, so the dropping of unknown types is exercised as well.
            if (i == 1 && below(4) != 0)
                f.append(QString::number(below(9)));
            else if (i >= 5 && i <= 11 && below(2) == 0)
                f.append(QString(QChar(u'A' + below(8))) + "_" + text(4));
            else
                f.append(text(i == 4 ? 8 : 3));
        }
        return f.join('|');
    }

private:
    std::mt19937 m_rng;
};

// Joined with its delimiter, a list split from a text without quote
// characters gives the text back.
TEST(RandomInput, SplittersKeepTheirInvariants)
{
    RandomText rnd(20240601);
    for (int i = 0; i < 20000; ++i) {
        const QString t = rnd.text(30);
        const QStringList header = SplitHeaderItems(t);
        for (const QString &item : header)
            ASSERT_FALSE(item.isEmpty());
        const QStringList fields = SplitLineForSorting(t);
        const QStringList parts = SplitOptionField(t);
        const QStringList pieces = SplitByText(t, "^");
        // This round trip holds for any text, quotes included, because question lines are cut at
        // bars and nothing is removed.
        ASSERT_EQ(SplitQuestionLine(t).join(u'|'), t);
        // The other two splitters strip quotes from quoted fields, so joining their parts restores
        // the text only when it has no double quote.
        if (!t.contains(u'"')) {
            ASSERT_EQ(fields.join(u'|'), t);
            ASSERT_EQ(parts.join(u'_'), t);
            // Header splitting also treats the single quote as a quote. Without either kind, it
            // must equal a plain split in which line breaks count as bars and empty parts are
            // skipped.
            if (!t.contains(u'\'')) {
                QString bars = t;
                bars.replace(u'\r', u'|').replace(u'\n', u'|');
                ASSERT_EQ(header, bars.split(u'|', Qt::SkipEmptyParts));
            }
        }
        ASSERT_EQ(pieces.join(u'^'), t);
        ASSERT_EQ(SortLetters(t).size(), t.size());
    }
}

TEST(RandomInput, PapersBuildOrRaisePaperError)
{
    RandomText rnd(7);
    QElapsedTimer timer;
    timer.start();
    int built = 0;
    int raised = 0;
    // The clock is read between papers, so the run stops after 3000 papers or about 20 seconds,
    // whichever comes first.
    for (int i = 0; i < 3000 && timer.elapsed() < 20000; ++i) {
        QStringList paper = {rnd.text(10)};
        const int n = rnd.below(30);
        for (int k = 0; k < n; ++k)
            paper.append(rnd.below(5) == 0 ? rnd.text(12) : rnd.line());
        QString typeOrder;
        // One time in six the comma is left out, which glues digits into codes such as "12" or
        // leaves the text without its closing comma.
        for (int k = rnd.below(10); k > 0; --k)
            typeOrder += QString::number(rnd.below(9)) + (rnd.below(6) == 0 ? "" : ",");
        BuildFlags flags;
        flags.disrupt = rnd.below(2);
        flags.images = rnd.below(2);
        try {
            const PaperLines lines = SplitPaperLines(paper);
            const PaperPlan plan = PlanPaper(lines.byType, typeOrder, flags);
            // Answer every question somehow and run the answer and judging rules.
            AnswerLists lists;
            std::vector<AnswerFields> fields;
            // The lists below keep pointers to these elements, so the vector must not reallocate
            // while it grows. A paper has at most 29 lines after its header, well under the 200
            // reserved.
            fields.reserve(200);
            QList<JudgeItem> items;
            for (const SectionPlan &s : plan.sections) {
                for (const QuestionData &q : s.questions) {
                    fields.push_back(AnswerFields::For(q));
                    AnswerFields &f = fields.back();
                    // The input kind decides which edit is simulated. The position is drawn from
                    // the question's own count, while the letter comes from a fixed option, so the
                    // two need not match.
                    if (q.inputs == ChoiceInputs::Check)
                        f.tick(rnd.below(q.positions), true, q.options[0].storedLetter);
                    else if (q.inputs == ChoiceInputs::Radio)
                        f.choose(rnd.below(q.positions), q.options[1].storedLetter);
                    else if (q.isEssay())
                        f.essayChanged(EssayGuardedText(rnd.text(5)));
                    else
                        f.blankChanged(rnd.below(kMaxBlanks), rnd.text(5));
                    lists[q.typeCode - 1].append(&f);
                    if (IsJudged(f))
                        items.append({JudgedAnswer(f), "答案：" + q.jiemianDaAn, q.scoreText});
                }
            }
            QStringList answerLines;
            CollectAnswerLines(lists, flags.disrupt, answerLines);
            for (const QString &line : answerLines)
                ASSERT_TRUE(line.startsWith('A') || line.startsWith('B')) << line.toStdString();
            // Random scores are often no numbers, so scoring may raise. The inner catch keeps that
            // apart from a failed build: the paper still counts as built.
            try {
                ScoreItems(items, "3");
            } catch (const PaperError &) {
            }
            ++built;
        } catch (const PaperError &) {
            ++raised;
        }
    }
    // Both outcomes must occur at least once; otherwise the run would have exercised just one side
    // of the chain.
    EXPECT_GT(built, 0);
    EXPECT_GT(raised, 0);
}

}  // namespace
