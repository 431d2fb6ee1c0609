#pragma once
// The answer string from the views, and the saved answers back into them.
#include "provka/paper/model/paper_progress.h"

#include <QStringList>

namespace provka {

class ScrollBox;
struct PaperViews;

// Appends the answer lines of every view to `target`, whose line 0 the
// caller has set to the answer header line. With disruptAnswer "1" choice
// values carry stored letters.
void CollectAnswers(const PaperViews &views, const QString &disruptAnswer, QStringList &target);

// Puts saved answers (one answer line per item, as the answer file gives
// them) back into the views of the question area, visiting its children
// from last to first and setting their controls, so the same actions run
// as for the learner's clicks and typing. Each child advances `progress` by
// 10 / number of children and lets the event loop run.
void RestoreAnswers(const QStringList &answers, ScrollBox *area, const QString &disruptAnswer,
                    PaperProgress *progress = nullptr);

}  // namespace provka
