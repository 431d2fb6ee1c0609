#pragma once
// The per-type builders: one view per question, in line order, each laid
// out for the question area's width and left hidden for BuildSections to
// place. `flags.images` picks the image variants (stem pictures and image
// options) of the single-choice, multiple-choice, true/false and case
// builders; the essay and blank builders always show their stem picture.
#include "provka/paper/model/question_data.h"

#include <QList>

namespace provka {

class QuestionFra;
class ScrollBox;

using ViewList = QList<QuestionFra *>;

ViewList BuildDanXuanViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags);
ViewList BuildDuoXuanViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags);
ViewList BuildPanDuanViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags);
ViewList BuildJianDaViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags);
ViewList BuildTianKongViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags);
ViewList BuildAnLiViews(const QList<QuestionData> &questions, ScrollBox *area, const BuildFlags &flags);

// The builder of a type code.
ViewList BuildViewsOfType(int typeCode, const QList<QuestionData> &questions, ScrollBox *area,
                          const BuildFlags &flags);
// Reads the question lines of one type and builds their views.
ViewList BuildViewsFromLines(int typeCode, const QStringList &lines, ScrollBox *area, const BuildFlags &flags);

// Lays out one already created view (used by the builders).
void LayOutView(QuestionFra *view, int areaWidth, const BuildFlags &flags);

}  // namespace provka
