/*
 * Plans a paper from its sorted lines without touching any widget. PlanPaper takes the sections
 * from SectionOrder, reads each question with the build flags, composes the heading from the
 * scores and then numbers the stems. The question and case counters and the plan's totals live
 * across the sections, so the section order determines the numbering.
 */
#include "provka/paper/model/paper_plan.h"

#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/text_rules.h"

namespace provka {

namespace {

bool On(const QString &flag) { return flag == QLatin1String("1"); }

}  // namespace

BuildFlags BuildFlagsOf(const TExamVO &record)
{
    BuildFlags flags;
    bool ok = false;
    flags.review = TrimBlanks(record.getIfSubmit()).toInt(&ok);
    if (!ok)
        throw PaperError(QStringLiteral("'%1' is not a valid integer value").arg(record.getIfSubmit()));
    flags.disrupt = On(record.getDisruptAnswer());
    flags.images = On(record.getIfImg());
    flags.showAnalysis = On(record.getSfxsjx());
    return flags;
}

QStringList VisitedTypeOrder(const QString &typeOrder)
{
    // The text needs a comma after its last type: "1,3,2," gives "1", "3", "2" and an empty item
    // that is dropped, while "1,3,2" would lose the "2". An empty text gives no items.
    QStringList items = typeOrder.split(u',', Qt::KeepEmptyParts);
    items.removeLast();  // split always gives at least one item
    return items;
}

// The position counts all visited items, including those that build nothing. With "1,3,2," and no
// lines of type 3 the result is {0, 1} and {2, 2}, so the second section carries the numeral for
// three.
QList<QPair<int, int>> SectionOrder(const QString &typeOrder, const std::array<bool, kTypeCount> &hasLines)
{
    QList<QPair<int, int>> order;
    std::array<bool, kTypeCount> built{};
    const QStringList items = VisitedTypeOrder(typeOrder);
    for (int j = 0; j < items.size(); ++j) {
        for (int code = 1; code <= kTypeCount; ++code) {
            // The comparison is on exact text, so items such as "03" or " 3" select no type.
            if (!hasLines[TypeIndex(code)] || items.at(j) != QString::number(code))
                continue;
            if (!built[TypeIndex(code)]) {
                built[TypeIndex(code)] = true;
                order.append({j, code});
            }
            break;
        }
    }
    return order;
}

QString PerQuestionHeading(const QString &numeral, int code, int count, const QString &firstScore)
{
    // The first question's score stands for all of them: 10 questions with a first score of "2"
    // give a total of 20. The score itself is printed as received.
    const double total = ParseScore(firstScore) * count;
    return numeral + SectionTitle(code) + QString::number(count) + QStringLiteral(" 题，每题 ") + firstScore +
           QStringLiteral(" 分，共 ") + FormatScore(total) + QStringLiteral(" 分)");
}

QString TotalHeading(const QString &numeral, int code, int count, double total)
{
    return numeral + SectionTitle(code) + QString::number(count) + QStringLiteral(" 题，共 ") +
           FormatScore(total) + QStringLiteral(" 分)");
}

QString NumberedStem(int number, const QString &stem)
{
    return QString::number(number) + TrimBlanks(stem);
}

QString NumberedMaterialStem(int caseNumber, int caseCount, const QString &stem)
{
    if (caseCount <= 1)
        return stem;
    return ParenNumeral(caseNumber) + QStringLiteral("、 ") + TrimBlanks(stem);
}

PaperPlan PlanPaper(const TypeLines &lines, const QString &typeOrder, const BuildFlags &flags)
{
    PaperPlan plan;
    std::array<bool, kTypeCount> hasLines{};
    for (int i = 0; i < kTypeCount; ++i)
        hasLines[i] = !lines[i].isEmpty();

    // Questions are numbered on through all sections; case materials use their own counter and
    // take no question number.
    int questionNumber = 0;
    int caseNumber = 0;
    for (const auto &[position, code] : SectionOrder(typeOrder, hasLines)) {
        SectionPlan section;
        section.position = position;
        section.typeCode = code;
        section.numeral = ChineseNumeral(position + 1);
        const QStringList &typeLines = lines[TypeIndex(code)];
        for (const QString &line : typeLines)
            section.questions.append(ReadQuestion(line, code, flags));

        switch (code) {
        case kJianDa:
        case kTianKong: {
            // The reference adds directly to the plan, so the heading and the plan show the same
            // sum. It starts from zero because SectionOrder gives each type at most once.
            double &total = code == kJianDa ? plan.essayTotal : plan.blankTotal;
            for (const QuestionData &q : section.questions)
                total += ParseScore(q.scoreText);
            section.heading = TotalHeading(section.numeral, code, int(section.questions.size()), total);
            break;
        }
        case kAnLi:
            for (const QuestionData &q : section.questions) {
                // Only materials add to the count and the total; the sub-questions' own scores are
                // left out of this heading.
                if (q.isMaterial()) {
                    ++plan.caseCount;
                    plan.caseTotal += ParseScore(q.scoreText);
                }
            }
            section.heading = TotalHeading(section.numeral, code, plan.caseCount, plan.caseTotal);
            break;
        default:
            // Taking the first question relies on SectionOrder, which returns only types that have
            // lines.
            section.heading = PerQuestionHeading(section.numeral, code, int(section.questions.size()),
                                                 section.questions.first().scoreText);
            break;
        }

        // Numbering waits until the section is fully counted, because a material gets a numeral
        // only when there is more than one case. It must also come before the append, which copies
        // the section into the plan.
        for (QuestionData &q : section.questions) {
            if (q.isMaterial())
                q.stemText = NumberedMaterialStem(++caseNumber, plan.caseCount, q.stemText);
            else
                q.stemText = NumberedStem(++questionNumber, q.stemText);
        }
        plan.sections.append(section);
    }
    return plan;
}

}  // namespace provka
