#pragma once
// The part of a paper build that needs no widget: which sections come in
// which order under which numeral, their headings, every question read for
// its view and numbered across the paper, and the running totals.
#include "provka/paper/model/paper_lines.h"
#include "provka/paper/model/question_data.h"

#include <QList>
#include <QString>

namespace provka {

class TExamVO;

// The record switches a build reads. ifSubmit must be an integer (PaperError
// otherwise); the others are on only for the exact text "1".
BuildFlags BuildFlagsOf(const TExamVO &record);

struct SectionPlan {
    int position = 0;        // index of the item in typeOrder
    int typeCode = 0;
    QString numeral;         // ChineseNumeral(position + 1)
    QString heading;         // the heading label's text
    QList<QuestionData> questions;  // stems numbered
};

struct PaperPlan {
    QList<SectionPlan> sections;
    int caseCount = 0;       // material lines
    double caseTotal = 0;    // sum of material scores
    double essayTotal = 0;
    double blankTotal = 0;
};

// The visited items of typeOrder: split at "," keeping empty items, all but
// the last one.
QStringList VisitedTypeOrder(const QString &typeOrder);

// For each visited position, the type it builds (or 0): the first type, in
// the order 1 to 7, that has lines and whose code equals the item. A type
// named again at a later position is built only once, at its first place.
QList<QPair<int, int>> SectionOrder(const QString &typeOrder, const std::array<bool, kTypeCount> &hasLines);

// Heading texts.
QString PerQuestionHeading(const QString &numeral, int code, int count, const QString &firstScore);
QString TotalHeading(const QString &numeral, int code, int count, double total);

// Numbered stem texts: "12" + trimmed stem; a case material becomes
// "(二)、 " + trimmed stem when the paper has more than one case, and keeps
// its text otherwise.
QString NumberedStem(int number, const QString &stem);
QString NumberedMaterialStem(int caseNumber, int caseCount, const QString &stem);

// Reads, heads and numbers the whole paper. Throws PaperError on a score or
// blank count that is not a number.
PaperPlan PlanPaper(const TypeLines &lines, const QString &typeOrder, const BuildFlags &flags);

}  // namespace provka
