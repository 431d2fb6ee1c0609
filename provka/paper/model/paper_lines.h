#pragma once
// The paper text of the "queryPaper" reply: the exam information line and
// the question lines sorted into the seven types.
#include "provka/paper/model/paper_progress.h"
#include "provka/paper/model/question_types.h"

#include <QString>
#include <QStringList>
#include <array>

namespace provka {

class TExamVO;

using TypeLines = std::array<QStringList, kTypeCount>;  // index = type code - 1

struct PaperLines {
    QStringList header;  // line 0 as received
    TypeLines byType;    // whole question lines, reply order
};

// Line 0 goes to the header; every further line is split as a question line
// and sorted by its field 1. Codes 1 to 7 keep the line, other integers drop
// it; a field 1 that is not an integer throws PaperError. Each sorted line
// advances `progress` by 40 / number of question lines.
PaperLines SplitPaperLines(const QStringList &paperLines, PaperProgress *progress = nullptr);

// Stores the exam information line's fields into the record: fields 3 to 8
// always; in the exam-room mode field 9 is `sfxsjx`, in the ordinary mode
// fields 9 to 15 are `disruptAnswer`, `ifImg`, `ifHlb`, `ifZgt`, `sfxsjx`,
// `tqjqxz`, `dwcscs` (a field the line does not have leaves its record field
// as it is). Fewer than nine fields throw PaperError.
void ApplyExamInfoLine(const QString &header, TExamVO &record, bool examRoomMode);

}  // namespace provka
