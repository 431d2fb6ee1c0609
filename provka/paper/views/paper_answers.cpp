/*
 * Carries answers both ways between the views and the line list. Collecting goes through the
 * answer fields that PaperViews gathers, while restoring walks the question area's child widgets
 * and hands each question view to RestoreAnswer.
 */
#include "provka/paper/views/paper_answers.h"

#include "provka/paper/model/answer_lines.h"
#include "provka/paper/model/question_types.h"
#include "provka/paper/views/paper_views.h"
#include "provka/paper/views/question_fra.h"
#include "provka/paper/views/scroll_box.h"

namespace provka {

void CollectAnswers(const PaperViews &views, const QString &disruptAnswer, QStringList &target)
{
    CollectAnswerLines(views.answerLists(), disruptAnswer == QLatin1String("1"), target);
}

void RestoreAnswers(const QStringList &answers, ScrollBox *area, const QString &disruptAnswer,
                    PaperProgress *progress)
{
    const bool disrupt = disruptAnswer == QLatin1String("1");
    const QObjectList children = area->canvas()->children();
    // The empty check avoids a division by zero. With 40 children and a total of 10, each step
    // adds 0.25.
    const double share = children.isEmpty() ? 0 : kRestoringShare / double(children.size());
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        // Children of other kinds fail the cast but still advance the progress, because the share
        // counted them too.
        if (auto *view = qobject_cast<QuestionFra *>(children.at(i)))
            RestoreAnswer(view->answer, answers, disrupt, *view);
        ReportProgress(progress, share);
    }
}

}  // namespace provka
