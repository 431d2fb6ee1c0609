// The paper reply's splitting rules: the exam information line, question
// lines, option fields, the sorting of lines by type and the exam
// information fields stored into the record.
#include "fuzz_support.h"
#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/paper_lines.h"
#include "provka/paper/model/splitters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace provka;
    const QString text = fuzz::text(data, size);
    for (const QString &item : SplitHeaderItems(text))
        FUZZ_CHECK(!item.isEmpty());  // empty items are dropped
    // The plain split keeps every character.
    FUZZ_CHECK(SplitQuestionLine(text).join(QLatin1Char('|')) == text);
    const QStringList sorted = SplitLineForSorting(text);
    FUZZ_CHECK(text.isEmpty() == sorted.isEmpty());
    SplitOptionField(text);

    const QStringList paper = text.split(QLatin1Char('\n'));
    try {
        const PaperLines lines = SplitPaperLines(paper);
        qsizetype kept = 0;
        for (const QStringList &typeLines : lines.byType)
            kept += typeLines.size();
        FUZZ_CHECK(kept <= paper.size() - 1);
        TExamVO record;
        ApplyExamInfoLine(paper.first(), record, size % 2 == 0);
    } catch (const PaperError &) {
    }
    return 0;
}
