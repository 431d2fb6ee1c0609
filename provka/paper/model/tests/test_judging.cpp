// Judging: verdict texts for both ifSee forms, the score and its errors.
#include "provka/paper/model/judging.h"
#include "provka/paper/model/paper_error.h"

#include <gtest/gtest.h>

using namespace provka;

namespace {

TEST(Judging, VerdictTextsAndColours)
{
    // With ifSee "3" the text is the verdict alone; the other values listed keep the answer label
    // in front. In the last row the label already carries a verdict, so it no longer equals the
    // label expected for "A": the answer turns wrong and a second verdict is appended.
    const struct {
        QString learner, label, ifSee, text;
        bool correct;
    } cases[] = {
        {"A", "答案：A", "1", "答案：A，     您所做答案是\"正确\"的", true},
        {"A", "答案：A", "3", "您所做答案是\"正确\"的", true},
        {"B", "答案：A", "1", "答案：A，     您所做答案是\"错误\"的", false},
        {"B", "答案：A", "3", "您所做答案是\"错误\"的", false},
        {"", "答案：A", "0", "答案：A，     您所做答案是\"错误\"的", false},   // unanswered differs
        {"AC", "答案：AC", "2", "答案：AC，     您所做答案是\"正确\"的", true},
        {"CA", "答案：AC", "3", "您所做答案是\"错误\"的", false},                 // exact comparison
        {"A", "答案：A，     您所做答案是\"正确\"的", "1",                          // judged a second time
         "答案：A，     您所做答案是\"正确\"的，     您所做答案是\"错误\"的", false},
    };
    for (const auto &c : cases) {
        // The third value is the item's score, the same for every row because only text and colour
        // are tested.
        const Verdict v = JudgeItemVerdict({c.learner, c.label, "1"}, c.ifSee);
        EXPECT_EQ(v.correct, c.correct) << c.text.toStdString();
        EXPECT_EQ(v.daAnText, c.text);
        EXPECT_EQ(v.colour, c.correct ? VerdictColour::Green : VerdictColour::Red);
    }
}

TEST(Judging, ScoreSumsCorrectItemsInShortestForm)
{
    QList<Verdict> verdicts;
    const QList<JudgeItem> items = {
        {"A", "答案：A", "40"}, {"B", "答案：A", "50"}, {"AB", "答案：AB", "45"}, {"A", "答案：A", "2.5"},
    };
    // 40 + 45 + 2.5 = 87.5; the second item is wrong and its 50 is left out.
    EXPECT_EQ(ScoreItems(items, "1", &verdicts), "87.5");
    // Wrong items get a verdict too, so the list matches the items one to one.
    ASSERT_EQ(verdicts.size(), 4);
    EXPECT_FALSE(verdicts[1].correct);
    // The verdict list may be omitted. The first three items give 40 + 45, written as "85" without
    // decimals.
    EXPECT_EQ(ScoreItems(items.mid(0, 3), "3"), "85");
    EXPECT_EQ(ScoreItems({}, "3"), "0");

    // A correct answer whose score is not a number raises; a wrong one is not added.
    EXPECT_THROW(ScoreItems({{"A", "答案：A", "two"}}, "1"), PaperError);
    // The score text is converted only for a correct answer, so the same bad score does no harm
    // here.
    EXPECT_EQ(ScoreItems({{"B", "答案：A", "two"}}, "1"), "0");
}

TEST(Judging, WhatIsJudgedAndWhichAnswerCounts)
{
    // Only the kind, the flag and the displayed letters are filled in, which is all the judged
    // answer depends on in these cases.
    AnswerFields single;
    single.kind = ViewKind::DanXuan;
    single.shown[0] = "B";
    AnswerFields multi;
    multi.kind = ViewKind::DuoXuan;
    multi.shown[1] = "B";
    multi.shown[3] = "D";
    AnswerFields caseMulti;
    caseMulti.kind = ViewKind::AnLi;
    // Flag "2" marks a case question with several choices, so the letters at positions 0 and 2 are
    // joined to "AC".
    caseMulti.flagTX = "2";
    caseMulti.shown[0] = "A";
    caseMulti.shown[2] = "C";
    EXPECT_EQ(JudgedAnswer(single), "B");
    EXPECT_EQ(JudgedAnswer(multi), "BD");
    EXPECT_EQ(JudgedAnswer(caseMulti), "AC");

    // Left out of judging are essays, blanks, case material and case essays, which have no choice
    // letter to compare.
    const struct {
        ViewKind kind;
        QString flag;
        bool judged;
    } kinds[] = {
        {ViewKind::DanXuan, "", true},  {ViewKind::PanDuan, "", true}, {ViewKind::DuoXuan, "", true},
        {ViewKind::JianDa, "", false},  {ViewKind::TianKong, "", false}, {ViewKind::AnLi, "0", false},
        {ViewKind::AnLi, "1", true},    {ViewKind::AnLi, "2", true},   {ViewKind::AnLi, "3", true},
        {ViewKind::AnLi, "4", false},
    };
    for (const auto &k : kinds) {
        AnswerFields f;
        f.kind = k.kind;
        f.flagTX = k.flag;
        EXPECT_EQ(IsJudged(f), k.judged) << int(k.kind) << k.flag.toStdString();
    }
}

}  // namespace
