// Sorting the paper text into types and reading the exam information line.
#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/paper_lines.h"
#include "testing/paper_text.h"

#include <gtest/gtest.h>

using namespace provka;
using provka::testing::PaperLine;

namespace {

// Checks how raw paper lines become typed lists and how the exam information line fills a TExamVO.
// SplitPaperLines takes the first line as the header, files the others by the integer in their
// second field and reports progress through the PaperProgress passed in. SumProgress adds up those
// reports so that a test can compare their number and sum. ApplyExamInfoLine then reads such a
// header, with a flag that changes where the later fields go.
struct SumProgress : PaperProgress {
    double total = 0;
    int steps = 0;
    void advance(double percent) override
    {
        total += percent;
        ++steps;
    }
};

TEST(SplitPaperLines, SortsByTypeInReplyOrderAndDropsUnknownCodes)
{
    const QStringList paper = {
        "header|line",
        PaperLine("s1", 1, "A", "2", "one"),
        PaperLine("c1", 7, "", "10", "material"),
        "x0|0|A|1|dropped zero",
        PaperLine("s2", 1, "B", "2", "two"),
        "x8|8|A|1|dropped eight",
        "x9| -3 |A|1|dropped negative",
        PaperLine("b1", 5, "x", "3", "blank").blanks(1),
        "t1| 3 |A|1|blanks around the code",
    };
    SumProgress progress;
    const PaperLines lines = SplitPaperLines(paper, &progress);
    EXPECT_EQ(lines.header, QStringList{"header|line"});
    // A list's index is the type code less one, and lines are stored whole, so the expected
    // entries are the input lines themselves.
    EXPECT_EQ(lines.byType[0], (QStringList{paper[1], paper[4]}));
    EXPECT_EQ(lines.byType[2], QStringList{paper[8]});
    EXPECT_EQ(lines.byType[4], QStringList{paper[7]});
    EXPECT_EQ(lines.byType[6], QStringList{paper[2]});
    for (int i : {1, 3, 5})
        EXPECT_TRUE(lines.byType[i].isEmpty()) << i;
    // Nine lines less the header give eight reports: the three dropped lines advance the progress
    // too, so the sum reaches 40 whatever the paper contains.
    EXPECT_EQ(progress.steps, 8);
    EXPECT_NEAR(progress.total, 40.0, 1e-9);
}

TEST(SplitPaperLines, TypeFieldThatIsNoIntegerRaises)
{
    // An integer outside the known codes is dropped quietly, but text that does not parse as an
    // int is an error. That covers a missing field, a lone sign and 99999999999, which overflows
    // 32 bits.
    for (const QString bad : {"q|x|A", "q||A", "q", "q|1.0|A", "q|99999999999|A", "q|+|A"})
        EXPECT_THROW(SplitPaperLines({"header", bad}), PaperError) << bad.toStdString();
    EXPECT_TRUE(SplitPaperLines({}).header.isEmpty());
}

TEST(ExamInfoLine, StoresFieldsByLaunchMode)
{
    // The quoted exam name contains a bar. It must stay one field, quotes included, or the fields
    // behind it would shift by one.
    const QString header = "f0|f1|f2|3|SEI9|1,2,|P7|1800|\"Safety | law\"|1|1|1|0|1|300|2400";
    TExamVO ordinary;
    ApplyExamInfoLine(header, ordinary, false);
    EXPECT_EQ(ordinary.getIfSee(), "3");
    EXPECT_EQ(ordinary.getStuExamInfoId(), "SEI9");
    // The trailing comma must survive, because PlanPaper skips whatever follows the last comma.
    EXPECT_EQ(ordinary.getTypeOrder(), "1,2,");
    EXPECT_EQ(ordinary.getPaperId(), "P7");
    EXPECT_EQ(ordinary.getSecondsReamain(), "1800");
    EXPECT_EQ(ordinary.getExamName(), "\"Safety | law\"");
    EXPECT_EQ(ordinary.getDisruptAnswer(), "1");
    EXPECT_EQ(ordinary.getIfImg(), "1");
    EXPECT_EQ(ordinary.getIfHlb(), "1");
    EXPECT_EQ(ordinary.getIfZgt(), "0");
    EXPECT_EQ(ordinary.getSfxsjx(), "1");
    EXPECT_EQ(ordinary.getTqjqxz(), "300");
    EXPECT_EQ(ordinary.getDwcscs(), "2400");

    // A fresh object shows which members the exam-room mode leaves unwritten: they still read as
    // empty.
    TExamVO room;
    ApplyExamInfoLine(header, room, true);
    EXPECT_EQ(room.getSfxsjx(), "1");  // field 9 in the exam-room mode
    EXPECT_EQ(room.getDisruptAnswer(), "");
    EXPECT_EQ(room.getIfImg(), "");
    EXPECT_EQ(room.getDwcscs(), "");

    TExamVO shortLine;
    EXPECT_THROW(ApplyExamInfoLine("a|b|c|d", shortLine, false), PaperError);
}

}  // namespace
