/*
 * Scores a paper from its views: the judged ones are gathered in a fixed type order, reduced to
 * answer, reference and score texts, and passed to ScoreItems. Marking then writes the verdicts
 * back to the labels by index, while plain scoring asks for no verdicts. Destroyed views read as
 * null and are skipped.
 */
#include "provka/paper/views/paper_judging.h"

#include "provka/paper/model/judging.h"
#include "provka/paper/views/paper_views.h"
#include "provka/paper/views/question_fra.h"

#include <QLabel>

namespace provka {

namespace {

QList<QuestionFra *> JudgedViews(const PaperViews &views)
{
    QList<QuestionFra *> judged;
    for (int code : kJudgeOrder)
        for (const QPointer<QuestionFra> &view : views.list(code))
            if (view && IsJudged(view->answer))
                judged.append(view);
    return judged;
}

QList<JudgeItem> Items(const QList<QuestionFra *> &judged)
{
    QList<JudgeItem> items;
    for (QuestionFra *view : judged)
        items.append({JudgedAnswer(view->answer), view->lblDaAn->text(), view->lblFenZhi->text()});
    return items;
}

}  // namespace

QString MarkPaper(const PaperViews &views, const QString &ifSee)
{
    const QList<QuestionFra *> judged = JudgedViews(views);
    QList<Verdict> verdicts;
    // Items reads every reference text from lblDaAn before the loop overwrites those labels.
    // Verdict i belongs to view i, so the items must keep the order of `judged`.
    const QString score = ScoreItems(Items(judged), ifSee, &verdicts);
    for (qsizetype i = 0; i < judged.size(); ++i) {
        QLabel *label = judged[i]->lblDaAn;
        label->setText(verdicts[i].daAnText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         verdicts[i].colour == VerdictColour::Green ? QColor(0, 128, 0) : QColor(Qt::red));
        label->setPalette(palette);
        // The verdict can be longer than the old text and would be cut off at the old size.
        label->adjustSize();
    }
    return score;
}

QString ScorePaper(const PaperViews &views)
{
    return ScoreItems(Items(JudgedViews(views)), QString());
}

void DisableViews(const PaperViews &views)
{
    // Disabling a view also disables the buttons and boxes inside it.
    for (const auto &list : views.lists)
        for (const QPointer<QuestionFra> &view : list)
            if (view && !view->isMaterial())
                view->setEnabled(false);
}

}  // namespace provka
