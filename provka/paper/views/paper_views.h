#pragma once
// The views of a built paper: seven view lists (index = type code - 1, in
// line order) and the section heading labels. Releasing frees every view
// and heading and empties the lists.
#include "provka/paper/model/answer_lines.h"

#include <QList>
#include <QPointer>
#include <array>

#include <QLabel>

namespace provka {

class QuestionFra;

struct PaperViews {
    std::array<QList<QPointer<QuestionFra>>, kTypeCount> lists;
    QList<QPointer<QLabel>> headings;

    const QList<QPointer<QuestionFra>> &list(int typeCode) const { return lists[TypeIndex(typeCode)]; }
    int viewCount() const;
    // The answer fields of every view, for collecting.
    AnswerLists answerLists() const;
    // The view named `name` ("DanXuanFra_q1"), or null.
    QuestionFra *findView(const QString &name) const;

    void release();
};

}  // namespace provka
