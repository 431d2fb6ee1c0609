#pragma once
// Judging on the views, disabling them after the review.
#include <QString>

namespace provka {

struct PaperViews;

// Judges single choice, true/false, multiple choice, indefinite choice and
// the case sub-questions "1", "2", "3" (in that order) against their answer
// labels, writes the verdicts into the labels (green right, red wrong; with
// ifSee "3" the verdict replaces the reference) and returns the score.
// Throws PaperError when a correct answer's score text is not a number.
QString MarkPaper(const PaperViews &views, const QString &ifSee);

// The same score without touching any view.
QString ScorePaper(const PaperViews &views);

// Disables every view except case materials.
void DisableViews(const PaperViews &views);

}  // namespace provka
