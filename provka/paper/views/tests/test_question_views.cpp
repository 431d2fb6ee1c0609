// The six question views on real widgets: controls and layout rules, the
// user actions, the edit guards, review additions and pictures.
#include "provka/paper/model/tests/testing/paper_text.h"
#include "provka/paper/views/answer_boxes.h"
#include "provka/paper/views/html_loading.h"
#include "provka/paper/views/picture_panel.h"
#include "provka/paper/views/picture_viewer.h"
#include "provka/paper/views/question_builders.h"
#include "provka/paper/views/question_views.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/paper/views/thumbnail_view.h"
#include "provka/testing/gui_test.h"
#include "testkit/waits.h"
#include "testing/page_helpers.h"
#include "testing/picture_server.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace provka;
using provka::testing::PaperLine;

namespace {

// Shows question views on one visible scroll box. Its width of 1000 is the number behind the
// expected positions below. The area is shown first because isVisible() is false for a widget
// inside a hidden one.
class QuestionViews : public provka::testing::GuiTest<> {
protected:
    void SetUp() override
    {
        area = std::make_unique<ScrollBox>();
        area->resize(1000, 700);
        area->show();
    }

    // Runs the builder on one line and returns the first view it made. The view is moved to y = 20
    // whatever was built before, so views from several calls in one test share the same spot.
    // Flags left empty give the plain exam variant: no review additions, no pictures, no shuffled
    // options.
    QuestionFra *build(int type, const QString &line, BuildFlags flags = {})
    {
        QuestionFra *view = BuildViewsFromLines(type, {line}, area.get(), flags).first();
        view->move(view->x(), 20);
        view->show();
        area->fitCanvas();
        return view;
    }

    // Finds a child by object name, however deeply nested. Null means there is no such name or the
    // child is not a T, and several tests expect just that.
    template <class T = QWidget>
    static T *part(QWidget *view, const QString &name)
    {
        return view->findChild<T *>(name);
    }
    // QAbstractButton covers both the radio buttons, named rb plus letter, and the check boxes,
    // named chk plus letter.
    static QAbstractButton *option(QWidget *view, const QString &name) { return part<QAbstractButton>(view, name); }

    std::unique_ptr<ScrollBox> area;
};

TEST_F(QuestionViews, ChoiceViewsShowTheirPositionsInTwoColumns)
{
    // Single choice shows at least A to C and multiple choice at least A to D, even when the line
    // has fewer options. Beyond that an option appears if its own field is filled: A is field 5,
    // so G is field 11 and can follow C with D to F left out. True/false stays at two even when a
    // third option is given.
    const struct {
        const char *name;
        int type;
        PaperLine line;
        QString visible;  // letters of the visible option controls
    } cases[] = {
        {"single A-C", 1, PaperLine("q", 1, "A", "1", "s").options({"a", "b", "c"}), "ABC"},
        {"single with D", 1, PaperLine("q", 1, "A", "1", "s").options({"a", "b", "c", "d"}), "ABCD"},
        {"single missing fields", 1, PaperLine("q", 1, "A", "1", "s").options({"a"}), "ABC"},
        {"single G only beyond C", 1, PaperLine("q", 1, "A", "1", "s").options({"a", "b", "c"}).set(11, "G_g"), "ABCG"},
        {"multiple A-D", 2, PaperLine("q", 2, "A", "1", "s").options({"a"}), "ABCD"},
        {"multiple with F", 2, PaperLine("q", 2, "A", "1", "s").options({"a", "b", "c", "d", "e", "f"}), "ABCDEF"},
        {"true/false", 3, PaperLine("q", 3, "A", "1", "s").options({"yes", "no", "x"}), "AB"},
    };
    for (const auto &c : cases) {
        QuestionFra *view = build(c.type, c.line);
        QString visible;
        // A slot may be empty or hold a hidden button, so both are tested before the letter is
        // added.
        for (int p = 0; p < kMaxOptions; ++p)
            if (view->optionButtons[p] && view->optionButtons[p]->isVisible())
                visible += QuestionData::PositionLetter(p);
        EXPECT_EQ(visible, c.visible) << c.name;
        const QString prefix = c.type == 2 ? "chk" : "rb";
        EXPECT_NE(option(view, prefix + "A"), nullptr) << c.name;
        // Letters fill rows of two, A B and then C D, so D shares its row with C and its column
        // with B.
        if (c.visible.contains('D')) {
            EXPECT_EQ(option(view, prefix + "D")->y(), option(view, prefix + "C")->y()) << c.name;
            EXPECT_EQ(option(view, prefix + "D")->x(), option(view, prefix + "B")->x()) << c.name;
        }
        if (c.type == 3) {
            EXPECT_EQ(option(view, "rbB")->y(), option(view, "rbA")->y());
        }
        delete view;
    }
    // An option without a field keeps its control and its letter, with an empty text label.
    QuestionFra *missing = build(1, PaperLine("q", 1, "A", "1", "s").options({"a"}));
    EXPECT_EQ(option(missing, "rbC")->text(), " C、");
    EXPECT_EQ(part<QLabel>(missing, "lblC")->text(), "");
}

TEST_F(QuestionViews, LongOptionsWrapAndPushTheNextRowDown)
{
    const QString longText = QString("很长的选项文字").repeated(40);
    QuestionFra *view = build(1, PaperLine("q", 1, "A", "1", "stem").options({"short", longText, "c", "d"}));
    QAbstractButton *a = option(view, "rbA");
    QAbstractButton *b = option(view, "rbB");
    QAbstractButton *c = option(view, "rbC");
    // Half of what is left after 60 px: (1000 - 60) / 2 = 470. B starts at 20 + 470 = 490; its
    // text is measured at 420 and the control is 470 wide.
    const int h = int(std::nearbyint((1000 - 60) / 2.0));
    EXPECT_EQ(a->x(), 20);
    EXPECT_EQ(b->x(), 20 + h);
    EXPECT_EQ(b->width(), h - 50 + 50);  // measured at M = H - 50, control 50 wider
    EXPECT_GT(b->height(), 3 * a->height());
    // The taller option sets the row height. With A's height instead, D, which shares C's row,
    // would lie over the wrapped text of B.
    EXPECT_EQ(c->y(), a->y() + b->height() + 10);
    EXPECT_EQ(a->y(), view->lblTiGan->geometry().bottom() + 1 + 10);
    EXPECT_EQ(view->width(), 1000 - 30);
    EXPECT_EQ(view->lblTiGan->geometry(), QRect(10, 5, 1000 - 40, view->lblTiGan->height()));
}

TEST_F(QuestionViews, ClicksSetTheAnswerFields)
{
    // static_cast checks nothing at run time, so the type number passed to build must fit the
    // class named in the cast.
    auto *single = static_cast<TDanXuanFra *>(build(1, PaperLine("s", 1, "A", "1", "s").options({"a", "b", "c", "d"})));
    QTest::mouseClick(option(single, "rbB"), Qt::LeftButton);
    EXPECT_EQ(single->SingleDanXuanDaAnStr(), "B");
    // SingleDanXuanDaAnStr gives the letter on screen, DanXuanDaAnStr_Sj the letter of the option
    // in the paper. Without shuffling they are the same.
    EXPECT_EQ(single->DanXuanDaAnStr_Sj(), "B");

    BuildFlags shuffled;
    shuffled.disrupt = true;
    // Order CABD puts option C at position A. Key C therefore appears as A, and a click on A is A
    // on screen but C in the paper.
    auto *mixed = static_cast<TDanXuanFra *>(
        build(1, PaperLine("m", 1, "C", "1", "s").options({"a", "b", "c", "d"}).order("CABD"), shuffled));
    EXPECT_EQ(option(mixed, "rbA")->text(), " A、c");
    EXPECT_EQ(mixed->jiemian_DaAn(), "A");
    QTest::mouseClick(option(mixed, "rbA"), Qt::LeftButton);
    EXPECT_EQ(mixed->SingleDanXuanDaAnStr(), "A");
    EXPECT_EQ(mixed->DanXuanDaAnStr_Sj(), "C");

    // A multiple choice has one slot for each position. The second click on B clears slot 1 while
    // D stays in slot 3, and shownChoice gives the letters still chosen.
    auto *multi = static_cast<TDuoXuanFra *>(build(2, PaperLine("d", 2, "BD", "1", "s").options({"a", "b", "c", "d"})));
    QTest::mouseClick(option(multi, "chkB"), Qt::LeftButton);
    QTest::mouseClick(option(multi, "chkD"), Qt::LeftButton);
    EXPECT_EQ(multi->answer.shownChoice(), "BD");
    QTest::mouseClick(option(multi, "chkB"), Qt::LeftButton);
    EXPECT_EQ(multi->answer.shownChoice(), "D");
    EXPECT_EQ(multi->SingDuoXuanDaAn(1), "");
    EXPECT_EQ(multi->DuoXuanDaAn_Sj(3), "D");

    auto *tf = static_cast<TPanDuanFra *>(build(3, PaperLine("t", 3, "A", "1", "s").options({"yes", "no"})));
    QTest::mouseClick(option(tf, "rbB"), Qt::LeftButton);
    EXPECT_EQ(tf->SinglePanDuanDaAnStr(), "B");

    // A case single-choice sub-question: only slot 0 is set.
    auto *sub = static_cast<TAnLiFra *>(
        build(7, PaperLine("k", 7, "A", "1", "s").options({"a", "b", "c"}).sub("1")));
    EXPECT_EQ(part<QAbstractButton>(sub, "chkA"), nullptr);
    // The letter goes to slot 0 whatever its position, unlike a multiple choice, where D was found
    // in slot 3.
    QTest::mouseClick(option(sub, "rbC"), Qt::LeftButton);
    EXPECT_EQ(sub->SingAnLiDaAn(0), "C");
    EXPECT_EQ(sub->AnLiDaAn_Sj(0), "C");
    for (int k = 1; k < kMaxOptions; ++k)
        EXPECT_EQ(sub->SingAnLiDaAn(k), "") << k;
}

TEST_F(QuestionViews, EssayBoxKeepsItsPrefix)
{
    auto *essay = static_cast<TJianDaFra *>(build(4, PaperLine("e", 4, "ref", "10", "essay")));
    AnswerBox *box = part<AnswerBox>(essay, "mmoA");
    ASSERT_NE(box, nullptr);
    // The prefix is put in by the view, not by the user, so it does not count as an answer until
    // something is typed.
    EXPECT_EQ(box->memoText(), "答:");
    EXPECT_EQ(essay->SingleJianDaDaAn(), "");  // untouched

    box->setFocus();
    box->moveCursor(QTextCursor::Start);
    QTest::keyClicks(box, "a$b");  // the caret starts inside the prefix: typing goes to the end
    // The box keeps the dollar sign as typed; the full-width one appears just in the answer text.
    EXPECT_EQ(box->memoText(), "答:a$b");
    EXPECT_EQ(essay->SingleJianDaDaAn(), "答:a＄b");

    // Position 2 lies right behind the two prefix characters, so Backspace hits the prefix and not
    // the answer. The text after it, a$b, must survive the repair.
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(2);  // just after ":"
    box->setTextCursor(cursor);
    QTest::keyClick(box, Qt::Key_Backspace);  // deletes ":", the prefix comes back
    EXPECT_EQ(box->memoText(), "答:a$b");
    EXPECT_EQ(essay->SingleJianDaDaAn(), "答:a＄b");

    // This removes prefix and answer together, and the prefix alone must return.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->memoText(), "答:");

    // Typing goes on behind the restored prefix, and the line break made by Return is stored as
    // \r\n.
    QTest::keyClicks(box, "x");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "y");
    EXPECT_EQ(essay->SingleJianDaDaAn(), "答:x\r\ny");
}

TEST_F(QuestionViews, PasteIsSwallowedAndEmptiesTheClipboard)
{
    QuestionFra *essay = build(4, PaperLine("e", 4, "ref", "10", "essay"));
    QuestionFra *blank = build(5, PaperLine("b", 5, "ref", "10", "blank").blanks(2));
    QuestionFra *caseEssay = build(7, PaperLine("k", 7, "ref", "10", "case essay").sub("4"));
    for (AnswerBox *box : {part<AnswerBox>(essay, "mmoA"), part<AnswerBox>(blank, "mmo1"),
                           part<AnswerBox>(blank, "mmo2"), part<AnswerBox>(caseEssay, "mmoA")}) {
        ASSERT_NE(box, nullptr);
        // With this policy the box opens no menu of its own to paste from. The two key
        // combinations are tried below.
        EXPECT_EQ(box->contextMenuPolicy(), Qt::NoContextMenu);
        // Each box is compared with its own earlier text, since essay boxes already hold their
        // prefix.
        const QString before = box->memoText();
        QApplication::clipboard()->setText("pasted text");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->memoText(), before) << box->objectName().toStdString();
        EXPECT_EQ(QApplication::clipboard()->text(), "") << box->objectName().toStdString();
        // The first key press emptied the clipboard. It has to be filled again, or Shift+Insert
        // would have nothing to paste and the check would pass for the wrong reason.
        QApplication::clipboard()->setText("again");
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(box->memoText(), before);
    }
}

TEST_F(QuestionViews, BlankBoxesFourPerRowAndTheirTexts)
{
    // Five blanks are one more than a row holds, so the fifth starts a second row at the left
    // edge.
    auto *view = static_cast<TTianKongFra *>(build(5, PaperLine("b", 5, "x", "3", "blank").blanks(5)));
    for (int k = 1; k <= 5; ++k) {
        ASSERT_NE(part(view, "mmo" + QString::number(k)), nullptr) << k;
        EXPECT_EQ(part<QLabel>(view, "lbl" + QString::number(k))->text(), "(" + QString::number(k) + ")");
    }
    EXPECT_EQ(part(view, "mmo6"), nullptr);
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(part(view, "mmo" + QString::number(k))->y(), part(view, "mmo1")->y()) << k;
        EXPECT_GT(part(view, "mmo" + QString::number(k))->x(), part(view, "mmo" + QString::number(k - 1))->x());
    }
    EXPECT_EQ(part(view, "lbl5")->x(), 20);
    EXPECT_EQ(part(view, "mmo5")->y(), part(view, "mmo1")->geometry().bottom() + 1 + 10);
    // (1000 - 340) / 4 gives 165 for each of the four boxes in a row.
    EXPECT_EQ(part(view, "mmo1")->width(), (1000 - 340) / 4);
    EXPECT_EQ(part(view, "mmo1")->height(), 30);

    part<AnswerBox>(view, "mmo1")->setFocus();
    QTest::keyClicks(part(view, "mmo1"), "a$b");
    QTest::keyClicks(part(view, "mmo2"), "2^3");
    // A blank keeps the dollar sign, which an essay answer replaces. The ^ in the next blank is
    // the character that has to be changed here.
    EXPECT_EQ(view->SingleTianKongDaAn(0), "a$b");  // unchanged
    EXPECT_EQ(view->SingleTianKongDaAn(1), "2＾3");  // cannot shift the later blanks
    // Two filled blanks out of five are enough to count as answered.
    EXPECT_TRUE(view->answer.answered());
}

TEST_F(QuestionViews, ReviewShowsAnswerReferenceAndAnalysis)
{
    const PaperLine single = PaperLine("s", 1, "B", "1", "s").options({"a", "b", "c"}).analysis("because b");
    const PaperLine essay = PaperLine("e", 4, "the reference", "10", "essay").analysis("think");
    // The line carries an analysis, but without the flags the view shows neither it nor the
    // answer.
    QuestionFra *exam = build(1, single);
    EXPECT_FALSE(exam->lblDaAn->isVisible());
    EXPECT_EQ(exam->lblDaAn->text(), "答案：B");  // kept for judging
    EXPECT_EQ(exam->lblFenZhi->text(), "1");
    EXPECT_FALSE(exam->lblFenZhi->isVisible());
    EXPECT_TRUE(exam->lblstjx == nullptr || !exam->lblstjx->isVisible());
    // Hidden labels take no room: the view ends 10 px below the last row of options.
    EXPECT_EQ(exam->height(), option(exam, "rbC")->geometry().bottom() + 1 + 10);

    BuildFlags review;
    review.review = 1;
    review.showAnalysis = true;
    // In review the view grows downward: options, answer, analysis, each 10 px below the one
    // before, with 10 px left at the end.
    QuestionFra *shown = build(1, single, review);
    EXPECT_TRUE(shown->lblDaAn->isVisible());
    EXPECT_EQ(shown->lblDaAn->y(), option(shown, "rbC")->geometry().bottom() + 1 + 10);
    ASSERT_NE(shown->lblstjx, nullptr);
    EXPECT_TRUE(shown->lblstjx->isVisible());
    EXPECT_EQ(shown->lblstjx->text(), "试题解析：because b");
    EXPECT_EQ(shown->lblstjx->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_EQ(shown->lblstjx->y(), shown->lblDaAn->geometry().bottom() + 1 + 10);
    EXPECT_EQ(shown->height(), shown->lblstjx->geometry().bottom() + 1 + 10);

    // For an essay the reference text goes into a second box of the same size below the user's. It
    // is disabled, so it cannot be edited, and the answer label stays hidden.
    QuestionFra *essayReview = build(4, essay, review);
    ASSERT_NE(essayReview->mmoDaAn, nullptr);
    EXPECT_TRUE(essayReview->mmoDaAn->isVisible());
    EXPECT_FALSE(essayReview->mmoDaAn->isEnabled());
    EXPECT_EQ(essayReview->mmoDaAn->memoText(), "参考答案:\r\nthe reference");
    EXPECT_EQ(essayReview->mmoDaAn->geometry().size(), part(essayReview, "mmoA")->geometry().size());
    EXPECT_EQ(essayReview->mmoDaAn->y(), part(essayReview, "mmoA")->geometry().bottom() + 1 + 10);
    EXPECT_FALSE(essayReview->lblDaAn->isVisible());

    // Review and analysis are separate flags. With the second one off, the analysis in the line is
    // left out.
    review.showAnalysis = false;
    QuestionFra *noAnalysis = build(1, single, review);
    EXPECT_TRUE(noAnalysis->lblstjx == nullptr || !noAnalysis->lblstjx->isVisible());
}

// Adds a server for the pictures. Two sizes have to be kept apart: the natural size passed to
// imgTag, 300 x 200 for the stem, and the 192 x 120 written into the tag, at which the thumbnail
// is shown.
class PictureViews : public QuestionViews {
protected:
    provka::testing::PictureServer server;
};

TEST_F(PictureViews, StemAndOptionPicturesAndTheViewer)
{
    BuildFlags images;
    images.images = true;
    const QString stemImg = server.imgTag(300, 200, "stem");
    const QString optionImg = server.imgTag(120, 90, "optA");
    // Fields 5 to 7 are options A to C. A holds an image tag and B and C plain text, so both kinds
    // stand in one question.
    QuestionFra *view = build(1, PaperLine("p", 1, "A", "1", "stem with picture").set(5, "A_" + optionImg).set(6, "B_b")
                                     .set(7, "C_c").image(stemImg), images);
    PicturePanel *stem = part<PicturePanel>(view, "pnlTiGan");
    ASSERT_NE(stem, nullptr);
    EXPECT_TRUE(stem->isVisible());
    EXPECT_EQ(stem->geometry(), QRect(1000 - 253, view->lblTiGan->y(), 220, 121));
    EXPECT_EQ(view->lblTiGan->width(), 1000 - 243);
    // The hint is the tag without its size attributes. The viewer works from this text and can
    // therefore show the picture at its natural size.
    EXPECT_EQ(stem->hint(), server.imgTag(300, 200, "stem").replace("width=\"192px\" height=\"120px\"", " "));
    QLabel *caption = part<QLabel>(view, "lbltgtp");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "（题干图片）");
    EXPECT_EQ(caption->y(), stem->geometry().bottom() + 1 + 5);
    // A short question must still be tall enough for the picture and its caption.
    EXPECT_GE(view->height(), 121 + caption->height() + 5);
    // 192 + 28 = 220 and 96 + 25 = 121, so the button fills the lower right corner of the panel.
    EXPECT_EQ(part(stem, "btntigan")->geometry(), QRect(192, 96, 28, 25));
    EXPECT_EQ(part(stem, "wbTiGan")->geometry(), QRect(0, 0, 193, 121));

    // The image option: a 50 x 20 control and its panel to the right.
    QAbstractButton *a = option(view, "rbA");
    EXPECT_EQ(a->text(), " A、");
    EXPECT_EQ(a->size(), QSize(50, 20));
    PicturePanel *panelA = part<PicturePanel>(view, "pnlA");
    ASSERT_NE(panelA, nullptr);
    EXPECT_EQ(panelA->pos(), a->pos() + QPoint(50, 0));
    // The panel, 121 high, sets the row height here, not the 20 px control.
    EXPECT_EQ(option(view, "rbC")->y(), a->y() + 121 + 10);

    // Both thumbnails fetch their pictures and show them at the fragment's size.
    for (PicturePanel *panel : {stem, panelA}) {
        ThumbnailView *thumb = panel->thumbnail();
        // Loading needs the event loop, which the wait keeps running for up to 30 seconds.
        // isFinished ends the wait; whether the picture arrived is asked separately.
        ASSERT_TRUE(testkit::pumpUntil([thumb] { return thumb->isFinished(); }, 30000));
        EXPECT_TRUE(thumb->isLoaded()) << thumb->objectName().toStdString();
        EXPECT_EQ(thumb->pictureSize(), QSize(192, 120));
    }

    // "原图" opens the viewer modally with the natural-size picture. What
    // the page answers goes to shared state, never to this test's stack: the
    // page may answer after the viewer closed, up to its destruction.
    struct Seen {
        QString title;
        QSize size;
        bool modal = false;
        // Stays at -1 until the page reports a real width, so a run that ends without one fails
        // the comparison with 300.
        int naturalWidth = -1;
    };
    auto seen = std::make_shared<Seen>();
    QPointer<Tfrm1> opened;
    // The click below does not return until the modal viewer closes. What the test wants to know
    // about the open viewer is therefore read in this slot, and the timers started here are what
    // close it.
    QObject::connect(view, &QuestionFra::viewerOpened, view, [seen, &opened](Tfrm1 *viewer) {
        opened = viewer;
        seen->title = viewer->windowTitle();
        seen->size = viewer->size();
        seen->modal = viewer->isModal();
        const QPointer<Tfrm1> guard(viewer);
        // As a child of the viewer the timer is destroyed with it and cannot go on polling
        // afterwards.
        auto poll = new QTimer(viewer);
        QObject::connect(poll, &QTimer::timeout, viewer, [seen, guard] {
            if (!guard || seen->naturalWidth > 0)
                return;
            // The result arrives later through the callback. It is -2 with no image in the page
            // and 0 while the image has not loaded; both are skipped and a later tick asks again.
            guard->webView()->page()->runJavaScript(
                "document.images.length ? document.images[0].naturalWidth : -2", [seen, guard](const QVariant &v) {
                    if (seen->naturalWidth > 0 || v.toInt() <= 0)
                        return;  // not loaded yet, or the page is being torn down
                    seen->naturalWidth = v.toInt();
                    if (guard)
                        guard->close();
                });
        });
        poll->start(200);
        // Without this limit a picture that does not load would keep the modal loop, and the test
        // with it, running for good.
        QTimer::singleShot(30000, viewer, &QWidget::close);
    });
    QTest::mouseClick(part<QPushButton>(stem, "btntigan"), Qt::LeftButton);
    EXPECT_EQ(seen->title, "查看图片");
    EXPECT_EQ(seen->size, QSize(551, 439));
    EXPECT_TRUE(seen->modal);
    EXPECT_EQ(seen->naturalWidth, 300);
    // The closed viewer (and its page) is gone before the test ends.
    provka::testing::FlushDeletions();
    EXPECT_TRUE(opened.isNull());

    // Without the image variant neither picture is shown.
    QuestionFra *plain = build(1, PaperLine("p2", 1, "A", "1", "s").set(5, "A_" + optionImg).image(stemImg));
    EXPECT_EQ(part(plain, "pnlTiGan"), nullptr);
    EXPECT_EQ(part(plain, "pnlA"), nullptr);
    EXPECT_EQ(option(plain, "rbA")->text(), " A、" + optionImg);
}

TEST_F(PictureViews, HtmlContentLoadsIntoTheWebEngineWithoutScrollBars)
{
    auto web = std::make_unique<QWebEngineView>();
    // The size of the stem's thumbnail view, one pixel more each way than the 192 x 120 picture,
    // so even a small body margin would push the picture past the edge.
    web->resize(193, 121);
    web->show();
    ASSERT_TRUE(LoadHtmlIntoView(web.get(), server.imgTag(400, 300, "content")));
    std::shared_ptr<provka::testing::ScriptAnswer> answer;
    // Scripts answer asynchronously, so one question is open at a time. A new one is sent when
    // there is none yet, or when the last one is done but ended in -1 because the image was not
    // complete.
    const bool settled = testkit::pumpUntil([&] {
        if (answer && answer->done && !answer->value.toString().endsWith(",-1"))
            return true;
        if (!answer || answer->done)
            answer = provka::testing::RunScript(
                web->page(),
                "[document.body.getAttribute('scroll'), document.body.style.overflow, document.body.style.margin,"
                " document.images.length && document.images[0].complete ? document.images[0].width : -1].join(',')");
        return false;
    }, 30000);
    ASSERT_TRUE(settled) << (answer ? answer->value.toString().toStdString() : "");
    EXPECT_EQ(answer->value.toString(), "no,hidden,0px,192");  // the fragment's thumbnail width
}

TEST_F(PictureViews, ViewDeletedWhileItsContentLoads)
{
    // The loader runs the event loop; a view deleted meanwhile (its window
    // released) ends the wait without touching it.
    auto *web = new QWebEngineView;
    web->resize(193, 121);
    web->show();
    // A zero timer fires once the event loop runs, which here happens inside LoadHtmlIntoView. The
    // view is thus deleted in the middle of its load, and the raw pointer must not be used after
    // the call.
    QTimer::singleShot(0, qApp, [gone = QPointer<QWebEngineView>(web)] { delete gone.data(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(LoadHtmlIntoView(web, server.imgTag(40, 30, "gone")));
    EXPECT_LT(timer.elapsed(), 5000) << "the wait ends with the view";
}

TEST_F(PictureViews, ReleasingAViewClosesItsOpenViewer)
{
    BuildFlags images;
    images.images = true;
    QuestionFra *view = build(1, PaperLine("r", 1, "A", "1", "s").set(5, "A_a").set(6, "B_b").set(7, "C_c")
                                     .image(server.imgTag(60, 40, "r")), images);
    PicturePanel *stem = part<PicturePanel>(view, "pnlTiGan");
    ASSERT_NE(stem, nullptr);
    // The modal viewer is open and loading when the paper is released (the
    // countdown submitting the exam): the view goes at once, the viewer
    // closes and goes once its loop has ended.
    QPointer<Tfrm1> opened;
    QPointer<QuestionFra> guard(view);
    bool closedNotDeleted = false;
    // Capturing locals by reference works because click() returns after the viewer's loop has
    // ended, while these locals still exist.
    QObject::connect(view, &QuestionFra::viewerOpened, view, [&](Tfrm1 *viewer) {
        opened = viewer;
        // The delay lets the viewer's own loop start, so that the view is deleted from within it.
        QTimer::singleShot(50, viewer, [&] {
            delete guard.data();
            // Not torn down inside its own modal loop: closed, deleted later.
            closedNotDeleted = !opened.isNull() && !opened->isVisible();
        });
    });
    part<QPushButton>(stem, "btntigan")->click();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(closedNotDeleted);
    // The viewer's deletion was put off while its loop ran; this carries it out.
    provka::testing::FlushDeletions();
    EXPECT_TRUE(opened.isNull());
}

TEST_F(PictureViews, ClickingTheThirdPictureOfAMultipleChoiceOpensAViewerBeside)
{
    BuildFlags images;
    images.images = true;
    QuestionFra *view = build(2, PaperLine("m", 2, "C", "1", "s").set(5, "A_a").set(6, "B_b")
                                     .set(7, "C_" + server.imgTag(80, 60, "c")).set(8, "D_d"), images);
    PicturePanel *panel = part<PicturePanel>(view, "pnlC");
    ASSERT_NE(panel, nullptr);
    // The check box beside a picture is 15 px high, against 20 for the radio button.
    EXPECT_EQ(option(view, "chkC")->size(), QSize(50, 15));
    Tfrm1 *opened = nullptr;
    // This viewer is not modal, so the click returns while it is still open and it can be examined
    // directly afterwards.
    QObject::connect(view, &QuestionFra::viewerOpened, view, [&](Tfrm1 *viewer) { opened = viewer; });
    // By the layout checked for the stem panel, x = 205 is past the 193 px wide thumbnail and y =
    // 40 is above the button at 96, so the panel itself gets the click.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(205, 40));  // beside the thumbnail, above the button
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->isModal());
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->htmlcode, panel->hint());
    QPointer<Tfrm1> guard(opened);
    // Closing is enough to have the viewer deleted: once pending deletions have run, the guard is
    // null.
    opened->close();
    provka::testing::FlushDeletions();
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
