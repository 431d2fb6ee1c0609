/*
 * Compares the learner's displayed letters with the reference in the answer label and turns the
 * result into a verdict text, a colour and a score. IsJudged and JudgedAnswer tell which fields
 * take part and with what text; ScoreItems runs JudgeItemVerdict over the prepared items.
 */
#include "provka/paper/model/judging.h"

#include "provka/paper/model/text_rules.h"

namespace provka {

namespace {

const QString kAnswerPrefix = QStringLiteral("答案：");
const QString kRight = QStringLiteral("您所做答案是\"正确\"的");
const QString kWrong = QStringLiteral("您所做答案是\"错误\"的");
const QString kAppendGap = QStringLiteral("，     ");

}  // namespace

bool IsJudged(const AnswerFields &f)
{
    switch (f.kind) {
    case ViewKind::DanXuan:
    case ViewKind::PanDuan:
    case ViewKind::DuoXuan:
        return true;
    case ViewKind::AnLi:
        return f.flagTX == QLatin1String("1") || f.flagTX == QLatin1String("2") || f.flagTX == QLatin1String("3");
    default:
        return false;
    }
}

QString JudgedAnswer(const AnswerFields &f)
{
    // The slots join in position order, so the order of ticking has no influence on the
    // comparison.
    if (f.kind == ViewKind::DuoXuan || (f.kind == ViewKind::AnLi && f.flagTX == QLatin1String("2")))
        return f.shownChoice();
    return f.shown[0];
}

Verdict JudgeItemVerdict(const JudgeItem &item, const QString &ifSee)
{
    // "答案：AC" leaves "AC", which must equal the learner's text exactly, including order and case.
    Verdict v;
    // The reference is the label text after its first three characters.
    v.correct = item.learnerAnswer == item.daAnText.mid(kAnswerPrefix.size());
    v.colour = v.correct ? VerdictColour::Green : VerdictColour::Red;
    const QString &verdict = v.correct ? kRight : kWrong;
    v.daAnText = ifSee == QLatin1String("3") ? verdict : item.daAnText + kAppendGap + verdict;
    return v;
}

QString ScoreItems(const QList<JudgeItem> &items, const QString &ifSee, QList<Verdict> *verdicts)
{
    double score = 0;
    for (const JudgeItem &item : items) {
        const Verdict v = JudgeItemVerdict(item, ifSee);
        // The score text is parsed only for a correct item, so a malformed score on a wrong answer
        // goes unnoticed. If parsing throws, the verdicts of earlier items are already in the
        // list.
        if (v.correct)
            score += ParseScore(item.scoreText);
        if (verdicts)
            verdicts->append(v);
    }
    return FormatScore(score);
}

}  // namespace provka
