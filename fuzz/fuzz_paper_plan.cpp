// A whole paper planned: sections, headings, numbering and totals. Line 0
// holds the type order, line 1 the build switches (one character each),
// the rest is the paper text.
#include "fuzz_support.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/paper_lines.h"
#include "provka/paper/model/paper_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace provka;
    QStringList lines = fuzz::lines(data, size);
    if (lines.size() < 3)
        return 0;
    const QString typeOrder = lines.takeFirst();
    const QString switches = lines.takeFirst();
    BuildFlags flags;
    flags.disrupt = switches.contains(QLatin1Char('d'));
    flags.images = switches.contains(QLatin1Char('i'));
    flags.review = switches.contains(QLatin1Char('r')) ? 1 : 0;
    flags.showAnalysis = switches.contains(QLatin1Char('a'));
    try {
        const PaperLines paper = SplitPaperLines(lines);
        const PaperPlan plan = PlanPaper(paper.byType, typeOrder, flags);
        qsizetype planned = 0;
        for (const SectionPlan &section : plan.sections) {
            FUZZ_CHECK(section.typeCode >= 1 && section.typeCode <= kTypeCount);
            planned += section.questions.size();
        }
        FUZZ_CHECK(planned <= lines.size());
    } catch (const PaperError &) {
    }
    return 0;
}
