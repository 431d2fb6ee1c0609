// Argument lists of every exam-service command in normal and exam-room mode.
#include "provka/core/exam_commands.h"

#include <gtest/gtest.h>

using namespace provka;
using namespace provka::commands;

namespace {

// Builds the state that the command builders read. Almost every field gets a different text, so a
// swapped or missing argument shows up in the comparison. The room fields are filled only for a
// room state; examMode is what makes roomMode() true.
RunState makeState(bool room)
{
    RunState s;
    TExamVO &r = *s.record;
    r.setStuID("stu");
    r.setCollegeId("col");
    r.setExamId("ex");
    r.setPaperId("pap");
    r.setStuExamInfoId("sei");
    r.setExamState("1");
    r.setExamStateMX("1-2");
    r.setSecondSRemain("99");
    r.setDaAnStrList("ANS");
    // These two times are the ones written out in kTime, so change them together.
    r.setStartExamTime("2026/01/01 08:00:00");
    r.setEndExamTime("2026/01/01 09:30:05");
    if (room) {
        s.examMode = "kcks";
        s.roomEntry = "entry";
        s.roomField10 = "R10";
        s.roomField11 = "R11";
        s.roomField12 = "R12";
        s.roomField13 = "R13";
    }
    return s;
}

// The client time text expected from the two times in makeState: 1 h 30 min 5 s is 3600 + 1800 + 5
// = 5405 seconds. It is compared character by character, including the uneven blanks around the
// bars.
const QString kTime = QStringLiteral("客户端开始考试时间：|2026/01/01 08:00:00|  客户端结束考试时间：|2026/01/01 09:30:05  |用时：|5405");

}  // namespace

// Runs each builder on a normal and a room state and compares the whole list, so the order and
// number of arguments are checked as well as their values.
TEST(Commands, ArgumentListsInBothModes)
{
    // The name only labels a failure, which is why "saveAnswer stored" can differ from the command
    // it sends. Arguments that do not come from the state, such as "MI" or "NOW", are fixed inside
    // the lambdas.
    struct Row {
        const char *name;
        std::function<QStringList(const RunState &)> build;
        QStringList normal;
        QStringList room;
    };
    // Room mode is not one common suffix. Many commands append fields 10 and 11 joined as
    // "R10R11", but queryPaper sends all four room fields separately, queryClientVersion replaces
    // the exam id with the room entry, and saveAnswer sends "R12" where the normal list has the
    // IP. Rows with two equal lists pin down that the mode must not matter there.
    const Row rows[] = {
        {"queryClientVersion", [](auto &s) { return queryClientVersion(s); },
         {"queryClientVersion", "ex"}, {"queryClientVersion", "entry"}},
        {"panduanExamComputer", [](auto &s) { return panduanExamComputer(s, "MI"); },
         {"panduanExamComputer", "ex", "MI"}, {"panduanExamComputer", "ex", "MI"}},
        {"queryStuExamId", [](auto &s) { return queryStuExamId(s); },
         {"queryStuExamId", "stu", "col", "ex"}, {"queryStuExamId", "stu", "col", "ex", "R10R11"}},
        {"tongBuBenDiRiZhiZT", [](auto &s) { return tongBuBenDiRiZhiZT(s); },
         {"tongBuBenDiRiZhiZT", "stu", "col", "ex", "1", "1-2"},
         {"tongBuBenDiRiZhiZT", "stu", "col", "ex", "1", "1-2", "R10R11"}},
        {"queryStuExamInfo", [](auto &s) { return queryStuExamInfo(s); },
         {"queryStuExamInfo", "stu", "col", "ex"}, {"queryStuExamInfo", "stu", "col", "ex", "R10R11"}},
        {"CanInfoSubmit", [](auto &s) { return CanInfoSubmit(s); },
         {"CanInfoSubmit", "stu", "col", "ex"}, {"CanInfoSubmit", "stu", "col", "ex", "R12", "R10R11"}},
        {"queryExamInfo", [](auto &s) { return queryExamInfo(s); },
         {"queryExamInfo", "stu", "col", "ex"}, {"queryExamInfo", "stu", "col", "ex", "R12", "R13", "R10R11"}},
        {"queryPaper", [](auto &s) { return queryPaper(s, "NOW", "MI", "IP"); },
         {"queryPaper", "stu", "col", "ex", "NOW", "MI", "IP"},
         {"queryPaper", "stu", "col", "ex", "NOW", "MI", "IP", "R10", "R11", "R12", "R13"}},
        {"reduceExamCount", [](auto &s) { return reduceExamCount(s); },
         {"reduceExamCount", "stu", "col", "ex", "sei"}, {"reduceExamCount", "stu", "col", "ex", "sei", "R10R11"}},
        {"changeExamState", [](auto &s) { return changeExamState(s); },
         {"changeExamState", "ex", "sei", "pap", "1", "1-2"}, {"changeExamState", "ex", "sei", "pap", "1", "1-2"}},
        {"shangChuanBenDiShiJian", [](auto &s) { return shangChuanBenDiShiJian(s, "NOW"); },
         {"shangChuanBenDiShiJian", "sei", "NOW"}, {"shangChuanBenDiShiJian", "sei", "NOW"}},
        {"saveAnswer", [](auto &s) { return saveAnswer(s, "SCORE", "MI", "IP"); },
         {"saveAnswer", "ex", "sei", "pap", "ANS", "0", "99", kTime, "SCORE", "MI", "IP"},
         {"saveAnswer", "ex", "sei", "pap", "ANS", "0", "99", kTime, "SCORE", "MI", "R12", "R10R11"}},
        {"saveAnswer stored", [](auto &s) { return saveAnswerStored(s, "STORED", "MI", "IP"); },
         {"saveAnswer", "ex", "sei", "pap", "STORED", "0", "99", kTime, "", "MI", "IP"},
         {"saveAnswer", "ex", "sei", "pap", "STORED", "0", "99", kTime, "", "MI", "R12", "R10R11"}},
        {"InfoTjAnswer", [](auto &s) { return InfoTjAnswer(s, "STORED", "MI"); },
         {"InfoTjAnswer", "ex", "sei", "pap", "STORED", "8", "99", kTime, "", "MI"},
         {"InfoTjAnswer", "ex", "sei", "pap", "STORED", "8", "99", kTime, "", "MI", "R12", "R10R11"}},
        {"jj_mac", [](auto &s) { return jj_mac(s, "MI"); },
         {"jj_mac", "ex", "sei", "pap", "MI"}, {"jj_mac", "ex", "sei", "pap", "MI"}},
        {"queryStuScore", [](auto &s) { return queryStuScore(s); }, {"queryStuScore", "sei"}, {"queryStuScore", "sei"}},
        {"denglucxfs", [](auto &s) { return denglucxfs(s); },
         {"denglucxfs", "ex", "stu", "col"}, {"denglucxfs", "ex", "stu", "col", "R10R11"}},
        {"queryglypassword", [](auto &) { return queryglypassword(); }, {"queryglypassword"}, {"queryglypassword"}},
    };
    // Both states are const and shared by all rows, so no builder can change what a later row
    // sees.
    const RunState normal = makeState(false), room = makeState(true);
    for (const Row &r : rows) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run
        // reports every wrong command.
        EXPECT_EQ(r.build(normal), r.normal) << r.name << " normal";
        EXPECT_EQ(r.build(room), r.room) << r.name << " room";
    }
}

// Covers the builders that take their values as parameters or from the administrator's own record
// type instead of a RunState.
TEST(Commands, CommandsWithoutRecordFields)
{
    // The exam nature is encoded oppositely by the two commands.
    EXPECT_EQ(clientLogin(true, " id ", "pw "), (QStringList{"clientLogin", "1.0.0.28", "2", " id ", "pw "}));
    // The version is written out here, so raising kClientVersion means changing these expectations
    // as well.
    EXPECT_EQ(clientLogin(false, "id", "pw"), (QStringList{"clientLogin", "1.0.0.28", "1", "id", "pw"}));
    // The blanks around id and password are deliberate: queryBmdz trims both, while clientLogin
    // above must send them untouched.
    EXPECT_EQ(queryBmdz(true, " id ", "pw "), (QStringList{"queryBmdz", "id", "pw", "1"}));
    EXPECT_EQ(queryBmdz(false, "id", "pw"), (QStringList{"queryBmdz", "id", "pw", "2"}));
    EXPECT_EQ(shangChuanExamComputer("F3", "MI"), (QStringList{"shangChuanExamComputer", "F3", "MI"}));

    // This record has plain public fields and no exam mode, so there is only one form of the list.
    // It uses the same two times as makeState, which lets kTime serve again, and expects the
    // submit type "7" where the learner's saveAnswer has "0".
    admin::TExamVO a;
    a.examId = "ex";
    a.stuExamInfoId = "sei";
    a.paperId = "pap";
    a.secondsRemain = "10";
    a.startExamTime = "2026/01/01 08:00:00";
    a.endExamTime = "2026/01/01 09:30:05";
    EXPECT_EQ(saveAnswerAdmin(a, "TXT", "MI", "IP"),
              (QStringList{"saveAnswer", "ex", "sei", "pap", "TXT", "7", "10", kTime, "", "MI", "IP"}));
}

TEST(Commands, SubmitTypeAndClientTime)
{
    RunState s = makeState(false);
    s.record->setSubmitType("4");
    // Index 5 is the submit type, counting the command name as 0. The table above expects "0"
    // there because makeState leaves the type unset.
    EXPECT_EQ(saveAnswer(s, "", "MI", "IP").at(5), "4");
    // Absolute difference, rounded to whole seconds; unparsable times give an empty text.
    EXPECT_TRUE(clientTimeText("2026/01/01 09:00:10", "2026/01/01 09:00:00").endsWith("|用时：|10"));
    // One unusable time is enough to empty the whole text, even when the other is valid.
    EXPECT_EQ(clientTimeText("", "2026/01/01 09:00:00"), QString());
    EXPECT_EQ(clientTimeText("2026-01-01", "2026/01/01 09:00:00"), QString());
    // Each line is closed with CR LF, the last one too, so the text ends in a line break.
    EXPECT_EQ(answerText({"a", "b"}), QStringLiteral("a\r\nb\r\n"));
}
