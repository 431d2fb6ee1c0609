#pragma once
// Local judging of the objective questions: the learner's answer in
// displayed letters against the answer label's reference, the verdict texts
// of the review and the score.
#include "provka/paper/model/answer_fields.h"

#include <QList>
#include <QString>

namespace provka {

// Single choice, true/false, multiple and indefinite choice and the case
// sub-questions "1", "2" and "3" are judged; texts and materials are not.
bool IsJudged(const AnswerFields &fields);
// The learner's answer as judged: the chosen letter (single choice,
// true/false, case "1"/"3") or the seven slots joined (multiple choice).
QString JudgedAnswer(const AnswerFields &fields);

enum class VerdictColour { Green, Red };

struct JudgeItem {
    QString learnerAnswer;
    QString daAnText;    // the answer label: "答案：" + reference (or an earlier verdict)
    QString scoreText;   // the hidden score label
};

struct Verdict {
    bool correct = false;
    QString daAnText;  // the answer label's new text
    VerdictColour colour = VerdictColour::Red;
};

// The verdict of one item; with `ifSee` "3" the text replaces the reference,
// otherwise it is appended to it.
Verdict JudgeItemVerdict(const JudgeItem &item, const QString &ifSee);

// Judges the items in order and returns the score in its shortest decimal
// form. A correct item whose score text is not a number throws PaperError.
// `verdicts` (when given) receives one verdict per item.
QString ScoreItems(const QList<JudgeItem> &items, const QString &ifSee, QList<Verdict> *verdicts = nullptr);

}  // namespace provka
