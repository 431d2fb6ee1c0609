// A whole paper on real widgets: sections and numbering in the question
// area, the exam title, the navigation panel, progress, restoring answers
// into a fresh build, judging and disabling, releasing.
#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/tests/testing/paper_text.h"
#include "provka/paper/views/answer_boxes.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/navigation_panel.h"
#include "provka/paper/views/question_views.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/testing/gui_test.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace provka;
using provka::testing::PaperLine;

namespace {

// Adds up the steps it is given: advance takes the share gained since the last call, not the
// position reached, so one object can follow a build and the restore after it.
struct RecordingProgress : PaperProgress {
    double total = 0;
    void advance(double percent) override { total += percent; }
};

// Builds a paper into three scroll areas of one shown window and looks at the resulting widgets. A
// test adjusts the record, calls build with question lines and a type order, then finds views by
// name. Calling build again on the same paper replaces what was there.
class PaperBuild : public provka::testing::GuiTest<> {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        questions = new ScrollBox(window.get());
        // Expected positions below are worked out from these sizes. The question area is 1000
        // wide, so a view in it comes out 1000 - 30 = 970 wide.
        questions->setGeometry(200, 100, 1000, 700);
        buttons = new ScrollBox(window.get());
        buttons->setGeometry(0, 100, 200, 700);
        title = new ScrollBox(window.get());
        title->setGeometry(200, 0, 1000, 100);
        // Shown before the build, because the focus, scrolling and click checks need widgets that
        // are on screen.
        window->show();
        paper = std::make_unique<ExamPaper>(questions, buttons, title);
        record.setIfSubmit("0");
        record.setIfSee("1");
        record.setDisruptAnswer("0");
        record.setExamName("安全生产考试");
        record.setStuID("S1");
        record.setCollegeId("C1");
        record.setExamId("E1");
        record.setPaperId("P1");
        record.setStuExamInfoId("I1");
        record.setSecondSRemain("1800");
    }

    void build(const QStringList &questionLines, const QString &typeOrder, PaperProgress *progress = nullptr)
    {
        // The section order travels in the record, so it has to be set before the build reads it.
        // The line put in front is not a question: forty question lines after it give forty
        // buttons.
        record.setTypeOrder(typeOrder);
        paper->build(QStringList{"info line"} + questionLines, record, progress);
    }

    // Finds a view by a name made of a prefix for the question type and the question's id, such as
    // DanXuanFra_s1; sub-questions use the case prefix. The result is null for an unknown name or
    // a view that is not a T, and the tests use it unchecked, so the name must match a line given
    // to build.
    template <class T = QuestionFra>
    T *view(const QString &name) const
    {
        return qobject_cast<T *>(paper->views().findView(name));
    }
    static QAbstractButton *option(QWidget *v, const QString &name) { return v->findChild<QAbstractButton *>(name); }

    // Members are destroyed from last to first, so the paper goes before the window that holds the
    // areas it was built into.
    std::unique_ptr<QWidget> window;
    ScrollBox *questions;
    ScrollBox *buttons;
    ScrollBox *title;
    std::unique_ptr<ExamPaper> paper;
    TExamVO record;
};

// Makes n single-choice lines with key A, 2 points and three options. The ids run on from the
// start number, so Singles(2) gives s1 and s2.
QStringList Singles(int n, int from = 1)
{
    QStringList lines;
    for (int i = from; i < from + n; ++i)
        lines.append(PaperLine("s" + QString::number(i), 1, "A", "2", "单选 " + QString::number(i)).options({"a", "b", "c"}));
    return lines;
}

// The order string starts with a type that has no questions. It gets no heading but still uses up
// the first numeral, so four listed types give three headings, starting at 二.
TEST_F(PaperBuild, SectionsAreHeadedNumberedAndStacked)
{
    const QStringList lines = Singles(2) + QStringList{
        PaperLine("e1", 4, "ref", "10", "essay one"),
        PaperLine("e2", 4, "ref", "15", "essay two"),
        PaperLine("c1", 7, "", "10", "material one"),
        PaperLine("c1a", 7, "A", "10", "sub one").options({"a", "b", "c"}).sub("1"),
        PaperLine("c2", 7, "", "10", "material two"),
        PaperLine("c2a", 7, "ref", "10", "sub two").sub("4"),
    };
    build(lines, "3,1,4,7,");  // no true/false questions: numbering starts at 二
    const PaperViews &v = paper->views();
    ASSERT_EQ(v.headings.size(), 3);
    // Two questions of 2 points make 4. The essays differ in score, 10 and 15, and their heading
    // gives just the sum of 25. The case heading counts two materials and 20 points, not four
    // lines and 40.
    EXPECT_EQ(v.headings[0]->text(), "二、单选题 (共 2 题，每题 2 分，共 4 分)");
    EXPECT_EQ(v.headings[1]->text(), "三、简答/论述题 (共 2 题，共 25 分)");
    EXPECT_EQ(v.headings[2]->text(), "四、案例分析题 (共 2 题，共 20 分)");
    EXPECT_EQ(v.headings[0]->pos(), QPoint(5, 20));

    EXPECT_EQ(view("DanXuanFra_s1")->lblTiGan->text(), "1、单选 1  [2分]");
    // The running number goes on across sections: s1 and s2 take 1 and 2, the essays 3 and 4, the
    // sub-questions 5 and 6. Materials stay out of that count and carry bracketed numerals of
    // their own.
    EXPECT_EQ(view("JianDaFra_e2")->lblTiGan->text(), "4、essay two  [15分]");
    EXPECT_EQ(view("AnLiFra_c1")->lblTiGan->text(), "(一)、 material one  [10分]");
    EXPECT_EQ(view("AnLiFra_c1a")->lblTiGan->text(), "5、sub one  [10分]");
    EXPECT_EQ(view("AnLiFra_c2")->lblTiGan->text(), "(二)、 material two  [10分]");
    EXPECT_EQ(view("AnLiFra_c2a")->lblTiGan->text(), "6、sub two  [10分]");

    // Views one below the other, 20 px apart; each section 20 px below the last view.
    QWidget *first = view("DanXuanFra_s1");
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, so the + 1 gives the
    // first free row and the 20 is the real gap.
    EXPECT_EQ(first->y(), v.headings[0]->geometry().bottom() + 1 + 20);
    EXPECT_EQ(first->x(), 10);
    EXPECT_EQ(first->width(), 1000 - 30);
    EXPECT_EQ(view("DanXuanFra_s2")->y(), first->geometry().bottom() + 1 + 20);
    EXPECT_EQ(v.headings[1]->y(), view("DanXuanFra_s2")->geometry().bottom() + 1 + 20);
    // As children of the canvas the views count their y from its top, which lets the jump test
    // compare y with a scroll position directly.
    EXPECT_EQ(first->parentWidget(), questions->canvas());

    // The title: centred, top 20; the strip ends 20 px below it.
    QLabel *name = paper->titleLabel();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "安全生产考试");
    EXPECT_EQ(name->y(), 20);
    // Halving an odd remainder can round either way, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(name->x() - (1000 - name->width()) / 2), 1);
    EXPECT_EQ(title->height(), 20 + name->height() + 20);
}

// A paper is refused for a word where the type number belongs, for an essay score that is not a
// number, and for a record with an empty ifSubmit. In the first two the broken line comes after
// good ones, so a build that stopped halfway could have left views behind.
TEST_F(PaperBuild, BadPapersRaiseAndLeaveNothingBehind)
{
    EXPECT_THROW(build(Singles(2, 1) + QStringList{"x|one|A|1|s"}, "1,"), PaperError);
    EXPECT_THROW(build(Singles(1) + QStringList{PaperLine("e", 4, "r", "ten", "essay")}, "1,4,"), PaperError);
    EXPECT_EQ(paper->views().viewCount(), 0);
    // This searches the widget tree itself, apart from the paper's own lists. A view merely
    // scheduled for deletion would still be found.
    EXPECT_TRUE(questions->canvas()->findChildren<QuestionFra *>().isEmpty());
    record.setIfSubmit("");
    EXPECT_THROW(build(Singles(1), "1,"), PaperError);
}

TEST_F(PaperBuild, FortySingleChoicesGiveEightRowsOfFiveButtons)
{
    build(Singles(40), "1,");
    const auto all = paper->navigation()->allButtons();
    ASSERT_EQ(all.size(), 40);
    // Distinct coordinates count the grid: 40 buttons, five to a row, leave 8 different y values
    // and 5 different x values.
    QSet<int> rows, columns;
    for (int i = 0; i < 40; ++i) {
        NavigationButton *b = all[i];
        EXPECT_EQ(b->size(), QSize(40, 40));
        EXPECT_EQ(b->text(), QString::number(i + 1));
        // The tag joins the type and the zero-based place within it: 1000 for the first single
        // choice, 1039 for the fortieth. The second case button in the next test has 7001 by the
        // same rule.
        EXPECT_EQ(b->tag(), 1000 + i);
        EXPECT_EQ(b->imageIndex(), 0);
        // Columns start at 3 and lie 40 apart, the button's own width. For i = 7 the column is 7 %
        // 5 = 2 and x is 83.
        EXPECT_EQ(b->x(), 3 + (i % 5) * 40);
        rows.insert(b->y());
        columns.insert(b->x());
    }
    EXPECT_EQ(rows.size(), 8);
    EXPECT_EQ(columns.size(), 5);
    const QLabel *heading = paper->navigation()->headings().first();
    EXPECT_EQ(heading->text(), "一、单选题");
    EXPECT_EQ(all[0]->y(), heading->geometry().bottom() + 1 + 20);
    EXPECT_EQ(all[5]->y(), all[0]->y() + 40);
}

// Twelve single choices make the area long enough to scroll. The order string puts the case
// section first although its lines come last, so the sub-questions are numbered 1 and 2 and the
// single choices go on from 3.
TEST_F(PaperBuild, CaseButtonsStandForSubQuestionsAndScrollToThem)
{
    QStringList lines = Singles(12);
    lines += {PaperLine("c", 7, "", "10", "material"), PaperLine("k1", 7, "A", "5", "first sub").options({"a", "b", "c"}).sub("1"),
              PaperLine("k2", 7, "AB", "5", "second sub").options({"a", "b", "c", "d"}).sub("2")};
    build(lines, "7,1,");
    // The outer index is the type number less one: 6 is the case section, 0 the single choices.
    // The material has no button, hence two buttons for three case lines.
    const auto &caseButtons = paper->navigation()->buttons()[6];
    ASSERT_EQ(caseButtons.size(), 2);
    EXPECT_EQ(caseButtons[0]->text(), "1");
    EXPECT_EQ(caseButtons[1]->text(), "2");
    EXPECT_EQ(caseButtons[1]->tag(), 7001);
    EXPECT_EQ(paper->navigation()->buttons()[0].first()->text(), "3");
    EXPECT_EQ(view("AnLiFra_k2")->lblTiGan->text(), "2、second sub  [5分]");  // one case: material unnumbered
    EXPECT_EQ(view("AnLiFra_c")->lblTiGan->text().trimmed(), "material  [10分]");

    // Scroll down first, then jump to the second sub-question.
    QuestionFra *target = view("DanXuanFra_s6");
    QTest::mouseClick(paper->navigation()->buttons()[0][5], Qt::LeftButton);
    // A scroll bar stops at its maximum. With a target further down than that, the position could
    // not equal its y and the next check would say nothing about the jump.
    ASSERT_LT(target->y(), questions->verticalScrollBar()->maximum());
    EXPECT_EQ(questions->scrollPosition(), target->y());
    QTest::mouseClick(caseButtons[1], Qt::LeftButton);
    EXPECT_EQ(questions->scrollPosition(), view("AnLiFra_k2")->y());
    EXPECT_EQ(view("AnLiFra_k2")->mapTo(questions->viewport(), QPoint(0, 0)).y(), 0);

    // Wheel: one line per event, down for a negative delta.
    const int before = questions->scrollPosition();
    const QPoint at(100, 100);
    // In Qt's unit of an eighth of a degree, 120 is one notch of a common wheel. sendEvent returns
    // after the event is handled, so the new position can be read at once.
    QWheelEvent down(at, questions->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(questions->viewport(), &down);
    EXPECT_EQ(questions->scrollPosition(), std::min(before + questions->verticalScrollBar()->singleStep(),
                                                    questions->verticalScrollBar()->maximum()));
    // The way up is measured from the place really reached, since the step down may have been cut
    // short at the maximum.
    const int afterDown = questions->scrollPosition();
    QWheelEvent up(at, questions->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(questions->viewport(), &up);
    EXPECT_EQ(questions->scrollPosition(), afterDown - questions->verticalScrollBar()->singleStep());

    // The pointer entering an area gives it the focus (from outside it: the
    // case button clicked above, a tab stop of this area, has it now).
    questions->setFocus();
    ASSERT_TRUE(questions->hasFocus());
    // A hand-made enter event stands for the pointer, so the result does not depend on where the
    // real cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(buttons, &enter);
    EXPECT_TRUE(buttons->hasFocus());
}

// The pointer entering an area takes the focus only from outside it: an
// answer box inside keeps it (an input method's window closing under the
// pointer makes the pointer enter again in the middle of a word).
TEST_F(PaperBuild, EnteringAnAreaLeavesTheFocusInsideIt)
{
    build({PaperLine("e", 4, "ref", "1", "essay"), PaperLine("b", 5, "x", "1", "blank").blanks(2)}, "4,5,");
    QWidget *essay = view("JianDaFra_e")->findChild<QWidget *>("mmoA");
    QWidget *blank = view("TianKongFra_b")->findChild<QWidget *>("mmo2");
    QWidget *navButton = paper->navigation()->buttons()[3].first();
    ASSERT_TRUE(essay && blank && navButton);
    struct Case {
        const char *name;
        QWidget *focused;
        ScrollBox *entered;
        QWidget *expected;
    };
    // In the first two rows the focused widget lies inside the entered area and keeps the focus.
    // In the last two it lies in the other area, and the entered area takes the focus itself.
    const Case cases[] = {
        {"essay box, question area entered", essay, questions, essay},
        {"blank, question area entered", blank, questions, blank},
        {"navigation button, question area entered", navButton, questions, questions},
        {"essay box, navigation area entered", essay, buttons, buttons},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh in each pass, since the row before may have moved the focus.
        c.focused->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(c.focused->hasFocus());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(c.entered, &enter);
        EXPECT_EQ(QApplication::focusWidget(), c.expected);
    }
}

// Besides the seven known types there is a line of type 9, which the order string does not name.
// It must neither raise nor upset the sum.
TEST_F(PaperBuild, ProgressAddsUpToTheWholeBar)
{
    QStringList lines = Singles(3);
    lines += {PaperLine("m", 2, "A", "1", "m"), PaperLine("t", 3, "A", "1", "t"), PaperLine("e", 4, "", "1", "e"),
              PaperLine("b", 5, "", "1", "b").blanks(1), PaperLine("i", 6, "A", "1", "i"),
              PaperLine("c", 7, "", "1", "c"), "unknown|9|A|1|dropped"};
    RecordingProgress progress;
    build(lines, "1,2,3,4,5,6,7,", &progress);
    // The build's shares come to 90 and the restore supplies the last 10, even with no answers to
    // restore. The tolerance allows for rounding when fractions of a share are added as doubles.
    EXPECT_NEAR(progress.total, 40 + 15 + 15 + 5 + 2 + 3 + 5 + 5, 1e-9);
    paper->restoreAnswers({}, record, &progress);
    EXPECT_NEAR(progress.total, 100, 1e-9);
}

// Every view kind answered by clicks and typing, collected, restored into a
// fresh build, collected again: the same lines and the same controls.
TEST_F(PaperBuild, RestoreRoundTripForEveryViewInBothLetterings)
{
    // The order strings take effect with disruptAnswer 1. DCBA puts option D at position A and C
    // at position B, so the click on rbB in question s then means option C.
    const QStringList lines = {
        PaperLine("s", 1, "C", "1", "single").options({"a", "b", "c", "d"}).order("DCBA"),
        PaperLine("m", 2, "AE", "1", "multi").options({"a", "b", "c", "d", "e"}).order("EDCBA"),
        PaperLine("t", 3, "B", "1", "tf").options({"yes", "no"}).order("BA"),
        PaperLine("e", 4, "ref", "1", "essay"),
        PaperLine("b", 5, "x", "1", "blank").blanks(4),
        PaperLine("i", 6, "B", "1", "indefinite").options({"a", "b", "c", "d"}).order("BADC"),
        PaperLine("c", 7, "", "3", "material"),
        PaperLine("k1", 7, "A", "1", "case single").options({"a", "b", "c"}).order("CAB").sub("1"),
        PaperLine("k2", 7, "AB", "1", "case multi").options({"a", "b", "c", "d"}).order("DCBA").sub("6"),
        PaperLine("k3", 7, "A", "1", "case tf").options({"y", "n"}).order("BA").sub("3"),
        PaperLine("k4", 7, "ref", "1", "case essay").sub("4"),
    };
    // Both passes use the same paper object, so the second one also builds over a paper that is
    // already filled in.
    for (const QString disrupt : {"0", "1"}) {
        record.setDisruptAnswer(disrupt);
        build(lines, "1,2,3,4,5,6,7,");
        QTest::mouseClick(option(view("DanXuanFra_s"), "rbB"), Qt::LeftButton);
        QTest::mouseClick(option(view("DuoXuanFra_m"), "chkA"), Qt::LeftButton);
        QTest::mouseClick(option(view("DuoXuanFra_m"), "chkE"), Qt::LeftButton);
        QTest::mouseClick(option(view("PanDuanFra_t"), "rbA"), Qt::LeftButton);
        QTest::keyClicks(view("JianDaFra_e")->essayBox, "line1");
        QTest::keyClick(view("JianDaFra_e")->essayBox, Qt::Key_Return);
        QTest::keyClicks(view("JianDaFra_e")->essayBox, "cost $5");
        QTest::keyClicks(view("TianKongFra_b")->blankBoxes[0], "one");
        QTest::keyClicks(view("TianKongFra_b")->blankBoxes[3], "four");
        QTest::mouseClick(option(view("DuoXuanFra_i"), "chkC"), Qt::LeftButton);
        QTest::mouseClick(option(view("AnLiFra_k1"), "rbC"), Qt::LeftButton);
        QTest::mouseClick(option(view("AnLiFra_k2"), "chkB"), Qt::LeftButton);
        QTest::mouseClick(option(view("AnLiFra_k2"), "chkD"), Qt::LeftButton);
        QTest::mouseClick(option(view("AnLiFra_k3"), "rbB"), Qt::LeftButton);
        QTest::keyClicks(view("AnLiFra_k4")->essayBox, "case text");

        const QStringList answers = paper->answerLines(record);
        // The header plus ten questions: six plain ones and four sub-questions. The material has
        // nothing to answer and adds no line.
        ASSERT_EQ(answers.size(), 11) << answers.join("\n").toStdString();
        EXPECT_EQ(answers[0], "S1|C1|E1|P1|I1|1800");
        // Remembers the checked state by view name and option slot. An empty slot counts as
        // unchecked, so the lists can be compared place by place.
        QMap<QString, QList<bool>> checked;
        for (const auto &list : paper->views().lists)
            for (QuestionFra *v : list)
                for (QAbstractButton *b : v->optionButtons)
                    checked[v->objectName()].append(b && b->isChecked());

        // A fresh build (as after a restart) gets the answers back.
        build(lines, "1,2,3,4,5,6,7,");
        // Header and the lines written always: blank and the two untouched essays.
        EXPECT_EQ(paper->answerLines(record).size(), 4);
        // The marks must be back at 0 here, or the 1 expected after the restore would prove
        // nothing.
        for (NavigationButton *b : paper->navigation()->allButtons())
            EXPECT_EQ(b->imageIndex(), 0);
        paper->restoreAnswers(answers.mid(1), record);
        EXPECT_EQ(paper->answerLines(record), answers) << "disruptAnswer " << disrupt.toStdString();
        // Equal lines do not prove equal controls: with shuffled options a line could be right
        // while the wrong button is checked. The buttons are therefore compared with their state
        // before the rebuild.
        for (const auto &list : paper->views().lists) {
            for (QuestionFra *v : list) {
                QList<bool> now;
                for (QAbstractButton *b : v->optionButtons)
                    now.append(b && b->isChecked());
                EXPECT_EQ(now, checked[v->objectName()]) << v->objectName().toStdString();
            }
        }
        EXPECT_EQ(view("JianDaFra_e")->essayBox->memoText(), "答:line1\r\ncost ＄5");  // the stored text
        // Blanks 2 and 3 were left empty and must hold their places, or this text would come back
        // in an earlier box.
        EXPECT_EQ(view("TianKongFra_b")->blankBoxes[3]->memoText(), "four");
        EXPECT_EQ(view("AnLiFra_k4")->essayBox->memoText(), "答:case text");
        for (NavigationButton *b : paper->navigation()->allButtons())
            EXPECT_EQ(b->imageIndex(), 1) << b->text().toStdString();
    }
}

// The right answers are s1 with 40 and m1 with 7.5, where both A and C are ticked. s2 is answered
// wrongly and k not at all, which makes 47.5.
TEST_F(PaperBuild, MarkPaperWritesVerdictsAndDisablingSparesMaterials)
{
    const QStringList lines = {
        PaperLine("s1", 1, "A", "40", "right").options({"a", "b", "c"}),
        PaperLine("s2", 1, "A", "50", "wrong").options({"a", "b", "c"}),
        PaperLine("m1", 2, "AC", "7.5", "multi").options({"a", "b", "c", "d"}),
        PaperLine("c", 7, "", "10", "material"),
        PaperLine("k", 7, "B", "10", "sub").options({"a", "b", "c"}).sub("1"),
    };
    // The two values give the same score and colours but different labels: 1 keeps the key letter
    // in front of the verdict, 3 leaves it out.
    for (const QString ifSee : {"1", "3"}) {
        record.setIfSubmit("1");
        build(lines, "1,2,7,");
        QTest::mouseClick(option(view("DanXuanFra_s1"), "rbA"), Qt::LeftButton);
        QTest::mouseClick(option(view("DanXuanFra_s2"), "rbB"), Qt::LeftButton);
        QTest::mouseClick(option(view("DuoXuanFra_m1"), "chkA"), Qt::LeftButton);
        QTest::mouseClick(option(view("DuoXuanFra_m1"), "chkC"), Qt::LeftButton);
        EXPECT_EQ(paper->scorePaper(), "47.5");
        EXPECT_EQ(view("DanXuanFra_s1")->lblDaAn->text(), "答案：A");  // scoring touches nothing

        EXPECT_EQ(paper->markPaper(ifSee), "47.5");
        QLabel *right = view("DanXuanFra_s1")->lblDaAn;
        QLabel *wrong = view("DanXuanFra_s2")->lblDaAn;
        QLabel *unanswered = view("AnLiFra_k")->lblDaAn;
        if (ifSee == QLatin1String("3")) {
            EXPECT_EQ(right->text(), "您所做答案是\"正确\"的");
            EXPECT_EQ(wrong->text(), "您所做答案是\"错误\"的");
        } else {
            EXPECT_EQ(right->text(), "答案：A，     您所做答案是\"正确\"的");
            EXPECT_EQ(wrong->text(), "答案：A，     您所做答案是\"错误\"的");
        }
        // A question without an answer counts as wrong. Just the end is compared, because the
        // start of the text depends on ifSee.
        EXPECT_TRUE(unanswered->text().endsWith("您所做答案是\"错误\"的"));
        EXPECT_EQ(right->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        EXPECT_EQ(wrong->palette().color(QPalette::WindowText), QColor(Qt::red));

        paper->disableViews();
        EXPECT_FALSE(view("DanXuanFra_s1")->isEnabled());
        EXPECT_FALSE(view("AnLiFra_k")->isEnabled());
        EXPECT_TRUE(view("AnLiFra_c")->isEnabled());
        // A child of a disabled widget is disabled with it, so this click is ignored and the
        // answer stays at the B chosen before.
        QTest::mouseClick(option(view("DanXuanFra_s2"), "rbC"), Qt::LeftButton);
        EXPECT_EQ(view<TDanXuanFra>("DanXuanFra_s2")->SingleDanXuanDaAnStr(), "B");
    }

    // A correct answer whose score is not a number: judging raises.
    build({PaperLine("s", 1, "A", "2", "x").options({"a", "b", "c"}), PaperLine("s2", 1, "A", "two", "y").options({"a", "b", "c"})}, "1,");
    // The build took the score text of s2 without raising. The key letter A is clicked so that s2
    // counts as right and its score matters.
    QTest::mouseClick(option(view("DanXuanFra_s2"), "rbA"), Qt::LeftButton);
    EXPECT_THROW(paper->markPaper("1"), PaperError);

    paper->release();
    EXPECT_EQ(paper->views().viewCount(), 0);
    // children() lists the direct children of every kind, so a heading left on the canvas would
    // show up here too, not just a question view.
    EXPECT_TRUE(questions->canvas()->children().isEmpty());
    EXPECT_TRUE(buttons->canvas()->children().isEmpty());
    EXPECT_TRUE(paper->navigation()->allButtons().isEmpty());
}

}  // namespace
