/*
 * Walks the per-type view lists to count, collect, find and release. The entries are weak
 * pointers: a view destroyed elsewhere leaves a null entry, which collecting and finding skip but
 * viewCount still counts.
 */
#include "provka/paper/views/paper_views.h"

#include "provka/paper/views/question_fra.h"
#include "provka/paper/views/widget_lists.h"

#include <QLabel>

namespace provka {

int PaperViews::viewCount() const
{
    int n = 0;
    for (const auto &list : lists)
        n += int(list.size());
    return n;
}

AnswerLists PaperViews::answerLists() const
{
    // Holds pointers to the `answer` members inside the views, not copies, so the result must not
    // outlive the views.
    AnswerLists answers;
    for (int i = 0; i < kTypeCount; ++i)
        for (const QPointer<QuestionFra> &view : lists[i])
            if (view)
                answers[i].append(&view->answer);
    return answers;
}

QuestionFra *PaperViews::findView(const QString &name) const
{
    for (const auto &list : lists)
        for (const QPointer<QuestionFra> &view : list)
            if (view && view->objectName() == name)
                return view;
    return nullptr;
}

void PaperViews::release()
{
    deleteWidgets(lists);
    deleteWidgets(headings);
}

}  // namespace provka
