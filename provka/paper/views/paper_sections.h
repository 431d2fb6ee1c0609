#pragma once
// Building the paper into the question area: section headings and views in
// the order of typeOrder, one below the other; and the exam title above it.
#include "provka/paper/model/paper_lines.h"
#include "provka/paper/views/paper_views.h"

class QLabel;
class QWidget;

namespace provka {

class ScrollBox;
class TExamVO;

// Builds every section (headings, views, question numbers) from the sorted
// question lines. The record gives typeOrder, ifSubmit (as an integer),
// disruptAnswer, ifImg and sfxsjx. Each placed view advances `progress` by
// its type's share / the section's view count and lets the event loop run.
// Throws PaperError (the caller reports "DERROR_0004|系统生成试卷异常！");
// views built before the error are released again.
PaperViews BuildSections(const TypeLines &lines, ScrollBox *area, const TExamVO &record,
                         PaperProgress *progress = nullptr);

// The exam name in "宋体" 20, top 20, centred in the strip; the strip's
// height becomes the label's bottom + 20. Returns the label.
QLabel *ShowExamTitle(const TExamVO &record, QWidget *strip);

}  // namespace provka
