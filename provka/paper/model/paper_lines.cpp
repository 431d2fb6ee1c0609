/*
 * Sorts the received question lines by type and copies the exam information line into the record.
 * SplitPaperLines keeps the lines whole, so their other fields are read later; ApplyExamInfoLine
 * works on the header alone.
 */
#include "provka/paper/model/paper_lines.h"

#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/splitters.h"
#include "provka/paper/model/text_rules.h"

namespace provka {

namespace {

// A type field as an integer: optional blanks and sign, decimal digits.
int TypeCodeOf(const QString &field)
{
    const QString trimmed = TrimBlanks(field);
    bool ok = !trimmed.isEmpty();
    for (qsizetype i = 0; ok && i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // The bound at '9' keeps out digits of other scripts, which isDigit accepts. A sign counts
        // only in front and with something after it: "+3" passes, "-" does not.
        ok = c.isDigit() ? c.unicode() <= u'9' : (i == 0 && (c == u'+' || c == u'-') && trimmed.size() > 1);
    }
    // The conversion writes ok again, so a number too large for int is rejected as well.
    const int code = ok ? trimmed.toInt(&ok) : 0;
    if (!ok)
        throw PaperError(QStringLiteral("'%1' is not a valid integer value").arg(field));
    return code;
}

}  // namespace

PaperLines SplitPaperLines(const QStringList &paperLines, PaperProgress *progress)
{
    PaperLines result;
    if (paperLines.isEmpty())
        return result;
    result.header.append(paperLines.first());
    const qsizetype questions = paperLines.size() - 1;
    for (qsizetype i = 1; i < paperLines.size(); ++i) {
        const QString &line = paperLines.at(i);
        // A line without a field 1 yields an empty text, which TypeCodeOf rejects by throwing.
        const int code = TypeCodeOf(SplitLineForSorting(line).value(1));
        if (IsTypeCode(code))
            result.byType[TypeIndex(code)].append(line);
        // Lines with a dropped code advance the progress too, so the steps add up to the whole
        // sorting share.
        ReportProgress(progress, kSortingShare / double(questions));
    }
    return result;
}

void ApplyExamInfoLine(const QString &header, TExamVO &record, bool examRoomMode)
{
    const QStringList f = SplitHeaderItems(header);
    // Checked before the first setter runs, so a short line leaves the record unchanged.
    if (f.size() < 9)
        throw PaperError(QStringLiteral("exam information line has %1 fields").arg(f.size()));
    record.setIfSee(f.at(3));
    record.setStuExamInfoId(f.at(4));
    record.setTypeOrder(f.at(5));
    record.setPaperId(f.at(6));
    record.setSecondSRemain(f.at(7));
    record.setExamName(f.at(8));
    const auto set = [&f](int index, void (TExamVO::*setter)(const QString &), TExamVO &r) {
        if (index < f.size())
            (r.*setter)(f.at(index));
    };
    // The early return matters because field 9 has another meaning below; falling through would
    // also store it as disruptAnswer.
    if (examRoomMode) {
        set(9, &TExamVO::setSfxsjx, record);
        return;
    }
    set(9, &TExamVO::setDisruptAnswer, record);
    set(10, &TExamVO::setIfImg, record);
    set(11, &TExamVO::setIfHlb, record);
    set(12, &TExamVO::setIfZgt, record);
    set(13, &TExamVO::setSfxsjx, record);
    set(14, &TExamVO::setTqjqxz, record);
    set(15, &TExamVO::setDwcscs, record);
}

}  // namespace provka
