#pragma once
// The answer string: a header line and one "A"/"B" + QuestionID + "=" +
// value line per answered question, each line followed by CR LF.
#include "provka/paper/model/answer_fields.h"

#include <QList>
#include <QStringList>
#include <array>
#include <optional>

namespace provka {

class TExamVO;

// stuID|collegeId|examId|paperId|stuExamInfoId|secondsRemain.
QString AnswerHeaderLine(const TExamVO &record);

// The answer fields of a paper, one list per type code (index = code - 1),
// each in view order.
using AnswerLists = std::array<QList<const AnswerFields *>, kTypeCount>;

// Appends the answer lines in the order single choice, true/false, multiple
// choice, fill-in-the-blank, essay, indefinite choice, case analysis. With
// `disrupt` choice values carry stored letters (several of them sorted).
void CollectAnswerLines(const AnswerLists &lists, bool disrupt, QStringList &target);

// The lines joined, each followed by CR LF.
QString AnswerStringText(const QStringList &lines);

// "A" + id for choices, "B" + id for texts (essay, blank, case essay).
QString AnswerLineName(const AnswerFields &fields);

// The value of the first line whose name (the text before its first "=")
// equals `name` without regard to case; nothing when no line has it.
std::optional<QString> FindAnswerValue(const QStringList &lines, const QString &name);

// What restoring needs from a view: its controls, which fire the same
// actions as the learner's clicks and typing.
class AnswerControls {
public:
    virtual ~AnswerControls() = default;
    virtual int positionCount() const = 0;            // option positions of the view
    virtual QString storedLetter(int position) const = 0;  // hidden letter label
    virtual void select(int position) = 0;            // radio or check box becomes checked
    virtual void setEssayText(const QString &text) = 0;
    virtual void setBlankText(int index, const QString &text) = 0;
};

// Puts the saved answer of one view back (nothing when its line is missing;
// case materials never have one).
void RestoreAnswer(AnswerFields &fields, const QStringList &lines, bool disrupt, AnswerControls &controls);

}  // namespace provka
