// A mixed paper end to end: every question type, pictures and two cases,
// built offscreen, answered by clicks and typing, collected, rebuilt for
// review, restored, judged and disabled; the review is saved as a picture.
#include "provka/core/exam_record.h"
#include "provka/paper/model/answer_lines.h"
#include "provka/paper/model/tests/testing/paper_text.h"
#include "provka/paper/views/answer_boxes.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/navigation_panel.h"
#include "provka/paper/views/picture_panel.h"
#include "provka/paper/views/question_views.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/paper/views/thumbnail_view.h"
#include "provka/testing/gui_test.h"
#include "testkit/waits.h"
#include "testing/picture_server.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace provka;
using provka::testing::PaperLine;

namespace {

// Puts a whole paper into a shown window: SetUp makes three scroll boxes, an ExamPaper over them
// and a record of an exam not yet submitted. The helpers then find views by name and click or type
// into them. A test adjusts record before it calls build, which takes it as an argument.
class MixedPaper : public provka::testing::GuiTest<> {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1280, 900);
        // The boxes are created without a parent; adding them to the layouts makes the window
        // their owner, so the raw pointers stay valid as long as it lives.
        auto *columns = new QHBoxLayout(window.get());
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(0);
        buttons = new ScrollBox;
        buttons->setFixedWidth(230);
        auto *right = new QVBoxLayout;
        right->setSpacing(0);
        title = new ScrollBox;
        questions = new ScrollBox;
        right->addWidget(title);
        right->addWidget(questions, 1);
        columns->addWidget(buttons);
        columns->addLayout(right, 1);
        window->show();
        // Lets the layout give the boxes their real sizes first, because areaWidth(), the width a
        // builder lays out for, is simply the box's current width.
        QCoreApplication::processEvents();
        paper = std::make_unique<ExamPaper>(questions, buttons, title);

        // These five ids and the 2400 below come back joined with "|" as the first line of the
        // answer string.
        record.setStuID("stu7");
        record.setCollegeId("col2");
        record.setExamId("ex9");
        record.setPaperId("pa3");
        record.setStuExamInfoId("sei5");
        record.setSecondSRemain("2400");
        record.setExamName("2026年度安全生产知识考试");
        // Type 6 stands before 5, and 5 before 4, so the headings show whether the paper follows
        // this order and not the numeric one.
        record.setTypeOrder("1,2,3,6,5,4,7,");
        record.setDisruptAnswer("1");
        record.setIfImg("1");
        record.setSfxsjx("1");
        record.setIfSee("1");
        record.setIfSubmit("0");
    }

    // Makes the same lines on each call, so the first test can build one paper twice, to answer it
    // and to review it.
    QStringList paperLines() const
    {
        const QString img = server.imgTag(320, 200, "stem-fire");
        // order() names the stored letter behind each displayed position: with "BACD", position A
        // shows stored B. The number after the id is the type: 1 single, 2 multiple, 3 true/false,
        // 4 essay, 5 blanks, 6 indefinite, 7 case. A case line without sub() is the material; the
        // lines after it are its questions, and their sub() codes use the same numbers.
        return {
            provka::testing::InfoLine(record.getTypeOrder(), "1", "1"),
            PaperLine("d1", 1, "B", "5", "发生火灾时，首先应当做什么？")
                .options({"继续工作", "立即报警并组织疏散", "收拾个人物品", "等待通知"}).order("BACD")
                .analysis("先报警、再疏散。"),
            PaperLine("d2", 1, "C", "5", "看图判断：图中灭火器的类型是？").options({"水基型", "泡沫型", "干粉型"})
                .order("CAB").image(img).analysis("图中为干粉灭火器。"),
            PaperLine("m1", 2, "ABD", "6", "下列属于个人防护用品的有（多选）：")
                .options({"安全帽", "防护手套", "办公椅", "护目镜"}).order("DCBA").analysis("办公椅不是防护用品。"),
            PaperLine("t1", 3, "A", "2", "电气设备着火时可以用水直接扑救。").options({"错误", "正确"}).order("AB"),
            PaperLine("i1", 6, "AC", "4", "以下做法正确的有（不定项）：")
                .options({"定期检查设备", "带电维修", "持证上岗", "酒后作业"}).order("ABCD"),
            PaperLine("b1", 5, "119^120", "4", "火警电话是____，急救电话是____。").blanks(2),
            PaperLine("e1", 4, "及时报告，保护现场。", "10", "简述发现安全隐患后的处理步骤。"),
            PaperLine("c1", 7, "", "10", "案例一：某车间夜班时发生小范围火情，班组长……"),
            PaperLine("c1a", 7, "A", "5", "班组长的第一反应应当是：").options({"报警", "离开", "拍照"}).sub("1").order("ABC"),
            PaperLine("c1b", 7, "", "5", "请写出该事件的改进措施。").sub("4"),
            PaperLine("c2", 7, "", "6", "案例二：仓库货架倒塌事故，造成一人受伤。"),
            PaperLine("c2a", 7, "AB", "3", "事故的直接原因可能包括：").options({"超载", "未固定", "天气晴朗", "午休"}).sub("6").order("BADC"),
            PaperLine("c2b", 7, "B", "3", "事故发生后无需上报。").options({"正确", "错误"}).sub("3").order("BA"),
        };
    }

    // Typing: ASCII characters as key clicks, others as the input method
    // commits them (as a Chinese input method does).
    static void type(QWidget *box, const QString &text)
    {
        box->setFocus();
        // Goes through UTF-16 units, so the text must not hold characters outside the basic plane:
        // an emoji would be committed as two separate halves.
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(box, QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QCoreApplication::sendEvent(box, &commit);
            }
        }
    }

    // Names are the class prefix and the question id, as in "DanXuanFra_d1". Indefinite questions
    // share the prefix DuoXuanFra with multiple choice.
    QuestionFra *view(const QString &name) const { return paper->views().findView(name); }
    // Control names such as rbA repeat from view to view, so the search starts at one view, which
    // must not be null.
    static QAbstractButton *option(QWidget *v, const QString &name) { return v->findChild<QAbstractButton *>(name); }
    // A failed ASSERT leaves only this helper; the test itself goes on and fails later at the
    // missing answer.
    void click(const QString &viewName, const QString &control)
    {
        QuestionFra *v = view(viewName);
        ASSERT_NE(v, nullptr) << viewName.toStdString();
        QAbstractButton *b = option(v, control);
        ASSERT_NE(b, nullptr) << control.toStdString();
        questions->scrollToChild(v);
        // Clicks near the button's top left corner instead of the default centre.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, 8));
    }

    // Members are destroyed in reverse order: the paper goes before the window that holds its
    // boxes, and the server outlives both.
    provka::testing::PictureServer server;
    std::unique_ptr<QWidget> window;
    ScrollBox *buttons;
    ScrollBox *title;
    ScrollBox *questions;
    std::unique_ptr<ExamPaper> paper;
    TExamVO record;
};

// Apart from the record, the answer string is all that is carried from the answering phase into
// the review, so the second half shows that it is enough to bring back answers and verdicts.
TEST_F(MixedPaper, AnswerCollectReviewAndJudge)
{
    paper->build(paperLines(), record);
    // The two case materials are views as well: seven plain questions, two materials and four
    // sub-questions make 13.
    ASSERT_EQ(paper->views().viewCount(), 13);
    QStringList headings;
    for (QLabel *h : paper->views().headings)
        headings.append(h->text());
    // Case analysis counts its two cases, not the four sub-questions. Blanks, essays and cases
    // give only a total, without points per question.
    EXPECT_EQ(headings, (QStringList{"一、单选题 (共 2 题，每题 5 分，共 10 分)", "二、多选题 (共 1 题，每题 6 分，共 6 分)",
                                     "三、判断题 (共 1 题，每题 2 分，共 2 分)", "四、不定项选择题 (共 1 题，每题 4 分，共 4 分)",
                                     "五、填空题 (共 1 题，共 4 分)", "六、简答/论述题 (共 1 题，共 10 分)",
                                     "七、案例分析题 (共 2 题，共 16 分)"}));
    // One button per answerable question: 13 views less the two case materials.
    EXPECT_EQ(paper->navigation()->allButtons().size(), 11);

    // Answer: d1 right (stored B shown at A), d2 wrong, m1 right, t1 right,
    // i1 wrong, blanks and essays typed, case one right, case two half right.
    click("DanXuanFra_d1", "rbA");
    click("DanXuanFra_d2", "rbC");  // stored B: wrong (reference C is shown at A)
    // With order "DCBA" the clicks on A, C and D pick stored D, B and A, which must still be
    // collected in alphabetical order as ABD.
    click("DuoXuanFra_m1", "chkA");  // stored D
    click("DuoXuanFra_m1", "chkC");  // stored B
    click("DuoXuanFra_m1", "chkD");  // stored A
    click("PanDuanFra_t1", "rbA");
    click("DuoXuanFra_i1", "chkA");
    auto *blank = view("TianKongFra_b1");
    QTest::keyClicks(blank->blankBoxes[0], "119");
    // "^" separates the blanks in the answer line, so a typed one has to turn into the full-width
    // "＾" or the answer would read as two blanks.
    QTest::keyClicks(blank->blankBoxes[1], "12^0");
    type(view("JianDaFra_e1")->essayBox, "立即上报$并设置警示");
    click("AnLiFra_c1a", "rbA");
    type(view("AnLiFra_c1b")->essayBox, "加强巡检");
    click("AnLiFra_c2a", "chkA");  // stored B
    click("AnLiFra_c2a", "chkB");  // stored A
    click("AnLiFra_c2b", "rbB");   // stored A: wrong

    paper->checkAnswers();
    // Image 1 marks a question as answered, not as right: d2, i1 and c2b are wrong and must show
    // it too.
    for (NavigationButton *b : paper->navigation()->allButtons())
        EXPECT_EQ(b->imageIndex(), 1) << b->text().toStdString();

    const QString answerString = paper->answerString(record);
    // Choices are written in stored letters with prefix A, texts with prefix B. Types come in the
    // order 1, 3, 2, 5, 4, 6, 7, which is not the display order. Unused blanks remain as empty
    // fields, and the essay keeps its "答:" lead.
    EXPECT_EQ(answerString,
              "stu7|col2|ex9|pa3|sei5|2400\r\n"
              "Ad1=B\r\nAd2=B\r\nAt1=A\r\nAm1=ABD\r\n"
              "Bb1=119^12＾0^^^^^^^^^^\r\n"
              "Be1=答:立即上报＄并设置警示\r\n"
              "Ai1=A\r\n"
              "Ac1a=A\r\nBc1b=答:加强巡检\r\nAc2a=AB\r\nAc2b=A\r\n");
    // Scored while the paper is still in answering mode, to compare with the score that marking
    // gives after the rebuild.
    const QString silentScore = paper->scorePaper();

    // Submitted: rebuild for review, restore from the answer file's lines, judge.
    record.setIfSubmit("1");
    // The mode has to be in the record before the build. From here on views are looked up again by
    // name; none from the first build is used.
    paper->build(paperLines(), record);
    QStringList answerItems = answerString.split("\r\n");
    // The string ends in CR LF, so split() leaves an empty last item. mid(1) below then skips the
    // line with the ids.
    answerItems.removeLast();
    paper->restoreAnswers(answerItems.mid(1), record);
    // A full round trip: stored letters go back to displayed positions and out again, and the
    // characters already made full-width must not change a second time.
    EXPECT_EQ(paper->answerString(record), answerString);
    // Marking needs the restored answers, so it comes after restoreAnswers. Picking only A of AC
    // earns nothing for i1, and the blanks and essays add no points.
    const QString score = paper->markPaper(record.getIfSee());
    paper->disableViews();
    // d1 5 + m1 6 + t1 2 + c1a 5 + c2a 3 = 21
    EXPECT_EQ(score, "21");
    EXPECT_EQ(score, silentScore);

    // Verdicts name the reference answer in displayed letters. For m1, stored ABD with order
    // "DCBA" reads ACD: D is shown at A, B at C and A at D.
    const struct {
        QString view, text;
        bool right;
    } verdicts[] = {
        {"DanXuanFra_d1", "答案：A，     您所做答案是\"正确\"的", true},
        {"DanXuanFra_d2", "答案：A，     您所做答案是\"错误\"的", false},
        {"DuoXuanFra_m1", "答案：ACD，     您所做答案是\"正确\"的", true},
        {"PanDuanFra_t1", "答案：A，     您所做答案是\"正确\"的", true},
        {"DuoXuanFra_i1", "答案：AC，     您所做答案是\"错误\"的", false},
        {"AnLiFra_c1a", "答案：A，     您所做答案是\"正确\"的", true},
        {"AnLiFra_c2a", "答案：AB，     您所做答案是\"正确\"的", true},
        {"AnLiFra_c2b", "答案：A，     您所做答案是\"错误\"的", false},
    };
    for (const auto &v : verdicts) {
        QLabel *label = view(v.view)->lblDaAn;
        EXPECT_TRUE(label->isVisible()) << v.view.toStdString();
        EXPECT_EQ(label->text(), v.text) << v.view.toStdString();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), v.right ? QColor(0, 128, 0) : QColor(Qt::red));
    }
    EXPECT_EQ(view("DanXuanFra_d1")->lblstjx->text(), "试题解析：先报警、再疏散。");
    EXPECT_TRUE(view("JianDaFra_e1")->mmoDaAn->isVisible());
    EXPECT_EQ(view("JianDaFra_e1")->essayBox->memoText(), "答:立即上报＄并设置警示");
    EXPECT_EQ(view("TianKongFra_b1")->blankBoxes[1]->memoText(), "12＾0");
    // Displayed D is stored A, so this check fails if restoring takes stored letters for
    // positions.
    EXPECT_TRUE(option(view("DuoXuanFra_m1"), "chkD")->isChecked());
    EXPECT_FALSE(view("DuoXuanFra_m1")->isEnabled());
    // Case material has no answer to lock and stays enabled, unlike the question views.
    EXPECT_TRUE(view("AnLiFra_c1")->isEnabled());
    EXPECT_EQ(view("AnLiFra_c2")->lblTiGan->text(), "(二)、 案例二：仓库货架倒塌事故，造成一人受伤。  [6分]");

    // The stem picture arrives; then look at the review.
    ThumbnailView *thumb = view("DanXuanFra_d2")->pnlTiGan->thumbnail();
    // The picture arrives through the event loop, so the test has to keep it running. Being
    // finished only ends the wait; whether the picture loaded is checked separately.
    ASSERT_TRUE(testkit::pumpUntil([thumb] { return thumb->isFinished(); }, 30000));
    EXPECT_TRUE(thumb->isLoaded());
    questions->scrollToChild(view("DanXuanFra_d1"));
    // Lets the scrolling take effect before the window is captured.
    QCoreApplication::processEvents();
    const QString top = provka::testing::saveScreenshot(window.get(), "paper", "mixed_paper_review_top");
    questions->scrollToChild(view("JianDaFra_e1"));
    QCoreApplication::processEvents();
    const QString bottom = provka::testing::saveScreenshot(window.get(), "paper", "mixed_paper_review_cases");
    EXPECT_TRUE(QFile::exists(top));
    EXPECT_TRUE(QFile::exists(bottom));
    std::printf("screenshots: %s %s\n", qPrintable(top), qPrintable(bottom));

    // No two placed views overlap.
    QList<QRect> frames;
    // geometry() is relative to the parent, so comparing frames relies on the views sharing one.
    for (const auto &list : paper->views().lists)
        for (QuestionFra *v : list)
            frames.append(v->geometry());
    // Checks each pair once, 78 pairs for 13 views. Frames that merely touch share no pixel and do
    // not count as intersecting.
    for (int i = 0; i < frames.size(); ++i)
        for (int j = i + 1; j < frames.size(); ++j)
            EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " " << j;
}

// Quoted stems and reference answers in every type (common in Chinese
// papers) build, and the options a learner picks by their text carry the
// service's letters, shuffled and not.
TEST_F(MixedPaper, QuotedTextsInEveryTypeAnswerWithTheRightLetters)
{
    // Fields 5 to 8 are set directly, each with its stored letter in front, so that quotes can
    // surround just the option text. The shuffle flag goes both here and into the record, and the
    // two must agree.
    const auto lines = [](bool shuffled) {
        return QStringList{
            provka::testing::InfoLine("1,2,3,6,5,4,7,", shuffled ? "1" : "0", "0"),
            PaperLine("d1", 1, "C", "5", "\"三违\"是指哪一项？")
                .set(5, "A_\"违章指挥\"").set(6, "B_违章作业").set(7, "C_\"违反劳动纪律\"").set(8, "D_其他").order("CABD"),
            PaperLine("m1", 2, "AB", "6", "\"两票\"包括：")
                .set(5, "A_\"工作票\"").set(6, "B_\"操作票\"").set(7, "C_介绍信").set(8, "D_通知单").order("DCBA"),
            PaperLine("t1", 3, "A", "2", "\"安全第一\"是安全生产的方针。").options({"正确", "错误"}).order("BA"),
            PaperLine("i1", 6, "ABC", "4", "\"三级教育\"指：")
                .set(5, "A_公司级").set(6, "B_\"车间级\"").set(7, "C_班组级").set(8, "D_个人级").order("BCDA"),
            PaperLine("b1", 5, "\"工作票\"^\"操作票\"", "4", "\"两票\"指____和____。").blanks(2),
            PaperLine("e1", 4, "\"四不放过\"：原因未查清不放过……", "10", "\"四不放过\"原则是什么？"),
            PaperLine("c1", 7, "", "10", "\"案例\"：夜班发生小范围火情。"),
            PaperLine("c1a", 7, "A", "5", "\"第一步\"应当：").set(5, "A_报警").set(6, "B_\"离开\"").set(7, "C_拍照")
                .sub("1").order("CAB"),
            PaperLine("c1b", 7, "\"措施\"", "5", "\"改进措施\"：").sub("4"),
        };
    };
    // Finds an option by its text, as a learner would, so the same call works in either order. The
    // "、" in front of the text keeps a longer option with the same ending from matching, and null
    // or hidden buttons are skipped.
    const auto clickText = [this](const QString &viewName, const QString &text) {
        QuestionFra *v = view(viewName);
        ASSERT_NE(v, nullptr) << viewName.toStdString();
        for (QAbstractButton *b : v->optionButtons)
            if (b && b->isVisible() && b->text().endsWith(QStringLiteral("、") + text)) {
                questions->scrollToChild(v);
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, 8));
                return;
            }
        ADD_FAILURE() << viewName.toStdString() << ": no option " << text.toStdString();
    };
    // Both passes expect identical answer lines, because these hold stored letters and must not
    // depend on where an option is shown.
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "shuffled" : "stored order");
        record.setTypeOrder("1,2,3,6,5,4,7,");
        record.setDisruptAnswer(shuffled ? "1" : "0");
        record.setIfImg("0");
        record.setIfSubmit("0");
        ASSERT_NO_THROW(paper->build(lines(shuffled), record));
        ASSERT_EQ(paper->views().viewCount(), 9);
        EXPECT_EQ(view("AnLiFra_c1a")->flag_TX(), "1") << "a quoted sub-question stays a sub-question";
        // Quotes stay in the stem but are gone from the option texts, as the next check shows.
        EXPECT_TRUE(view("DanXuanFra_d1")->lblTiGan->text().startsWith("1、\"三违\"是指哪一项？  [5分]"))
            << view("DanXuanFra_d1")->lblTiGan->text().toStdString();
        // Order "CABD" puts stored C at position A when shuffled; otherwise position A shows
        // stored A.
        EXPECT_EQ(option(view("DanXuanFra_d1"), "rbA")->text(), shuffled ? " A、违反劳动纪律" : " A、违章指挥");

        clickText("DanXuanFra_d1", "违反劳动纪律");
        clickText("DuoXuanFra_m1", "工作票");
        clickText("DuoXuanFra_m1", "操作票");
        clickText("PanDuanFra_t1", "正确");
        clickText("DuoXuanFra_i1", "公司级");
        clickText("DuoXuanFra_i1", "班组级");
        QTest::keyClicks(view("TianKongFra_b1")->blankBoxes[0], "x");
        QTest::keyClicks(view("TianKongFra_b1")->blankBoxes[1], "y");
        type(view("JianDaFra_e1")->essayBox, "查清原因");
        clickText("AnLiFra_c1a", "报警");
        type(view("AnLiFra_c1b")->essayBox, "巡检");

        const QStringList answers = paper->answerLines(record).mid(1);
        EXPECT_EQ(answers, (QStringList{"Ad1=C", "At1=A", "Am1=AB", "Bb1=x^y^^^^^^^^^^", "Be1=答:查清原因", "Ai1=AC",
                                        "Ac1a=A", "Bc1b=答:巡检"}));
        // d1 5 + m1 6 + t1 2 + c1a 5; i1 lacks B.
        EXPECT_EQ(paper->scorePaper(), "18");
        // Releases the paper at the end of each pass, so the shuffled build starts from a released
        // one.
        paper->release();
    }
}

// Paper texts are shown as written, never as markup; only pictures are HTML.
TEST_F(MixedPaper, TextsAreShownAsWritten)
{
    record.setExamName("<b>年度</b>考试");
    record.setTypeOrder("1,4,");
    record.setDisruptAnswer("0");
    record.setIfImg("0");
    record.setIfSubmit("1");  // review: answer label and analysis shown too
    // Mixes tags with entities: read as markup, the tags would vanish and "&lt;" would turn into
    // "<".
    const QString stem = "<b>粗体</b> &lt;br&gt; <br>同一行";
    // No answers are restored, so the answer label holds the reference alone, without a verdict.
    // h2 is numbered 2 because numbers run on across types.
    paper->build({provka::testing::InfoLine("1,4,"),
                  PaperLine("h1", 1, "A", "2", stem).options({"<i>斜体</i>", "b", "c"}).analysis("<u>解析</u>"),
                  PaperLine("h2", 4, "<b>参考</b>", "3", "<h1>标题</h1>")},
                 record);
    QuestionFra *single = view("DanXuanFra_h1");
    ASSERT_NE(single, nullptr);
    const struct {
        const char *name;
        QLabel *label;
        QString text;
    } labels[] = {
        {"stem", single->lblTiGan, "1、" + stem + "  [2分]"},
        {"analysis", single->lblstjx, "试题解析：<u>解析</u>"},
        {"answer", single->lblDaAn, "答案：A"},
        {"essay stem", view("JianDaFra_h2")->lblTiGan, "2、<h1>标题</h1>  [3分]"},
        {"exam name", paper->titleLabel(), "<b>年度</b>考试"},
        {"heading", paper->views().headings.value(0), "一、单选题 (共 1 题，每题 2 分，共 2 分)"},
    };
    for (const auto &l : labels) {
        ASSERT_NE(l.label, nullptr) << l.name;
        // The format must be set explicitly: a QLabel's default, AutoText, would treat these
        // strings as rich text.
        EXPECT_EQ(l.label->textFormat(), Qt::PlainText) << l.name;
        EXPECT_TRUE(l.label->text().startsWith(l.text)) << l.name << ": " << l.label->text().toStdString();
    }
    // Buttons have no text format to check, so the text itself is compared.
    EXPECT_EQ(option(single, "rbA")->text(), " A、<i>斜体</i>");
    // Shown as written: as wide as the plain text, not the rendered markup.
    const QFontMetrics metrics(paper->titleLabel()->font());
    // The tags count towards the width; a label sized for rendered markup would come out narrower
    // than this.
    EXPECT_GE(paper->titleLabel()->width(), metrics.horizontalAdvance("<b>年度</b>考试"));
    questions->scrollToChild(single);
    QCoreApplication::processEvents();
    const QString shot = provka::testing::saveScreenshot(window.get(), "paper", "paper_texts_as_written");
    std::printf("screenshot: %s\n", qPrintable(shot));
}

}  // namespace
