// CRensaProgressCtrl paints the filled part in the highlight colour, the
// rest in the window colour, and the percentage across both in the
// opposite colours.
#include "rensa/gui/rensa_progress_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

namespace {

QApplication *app()
{
    static int argc = 1;
    static char name[] = "rensa_gui_test";
    static char *argv[] = {name, nullptr};
    static QApplication *a = qApp ? qApp : new QApplication(argc, argv);
    return a;
}

// Pixels of `area` that differ from its background, i.e. text strokes
// (anti-aliased, so blends towards the text colour).
int countStrokes(const QImage &img, const QRect &area, QRgb background)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixel(x, y) != background;
    return n;
}

TEST(ProgressCtrl, PercentFollowsPositionWithinTheBounds)
{
    app();
    CRensaProgressCtrl bar;
    const struct
    {
        int lower, upper, pos, percent;
    } rows[] = {
        {0, 100, 0, 0}, {0, 100, 41, 41}, {0, 100, 100, 100}, {0, 3, 1, 33}, {0, 100, 101, -1}, {0, 100, -1, -1},
        {10, 20, 15, 150},  // the position is divided by the span only, as it always was
        {5, 5, 5, -1},
    };
    for (const auto &r : rows) {
        bar.setRange(r.lower, r.upper);
        bar.setPos(r.pos);
        EXPECT_EQ(bar.percent(), r.percent) << r.lower << ".." << r.upper << " @" << r.pos;
    }
}

TEST(ProgressCtrl, PaintsTwoColoursSplitAtThePercentageWithInvertedText)
{
    app();
    CRensaProgressCtrl bar;
    bar.resize(202, 20);
    bar.setRange(0, 100);
    const QRgb highlight = bar.palette().color(QPalette::Highlight).rgb();
    const QRgb window = bar.palette().color(QPalette::Base).rgb();
    ASSERT_NE(highlight, window);

    const struct
    {
        int pos;
        int split;  // first column (client) of the window colour
    } rows[] = {{0, 0}, {25, 50}, {50, 100}, {51, 102}, {100, 200}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.pos);
        bar.setPos(r.pos);
        const QImage img = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect client(1, 1, 200, 18);
        // Top row of the client is clear of the text: pure split.
        for (int x = 0; x < 200; ++x) {
            const QRgb expected = x < r.split ? highlight : window;
            ASSERT_EQ(img.pixel(client.left() + x, client.top()), expected) << "column " << x;
        }
        // The text is drawn across the middle, in the window colour over the
        // filled part and in the highlight colour over the rest.
        const QRect filled(client.left(), client.top(), r.split, client.height());
        const QRect rest(client.left() + r.split, client.top(), client.width() - r.split, client.height());
        const QRect text(client.center().x() - 15, client.top() + 3, 30, client.height() - 6);
        if (filled.intersects(text)) {
            EXPECT_GT(countStrokes(img, filled & text, highlight), 20);
        }
        if (rest.intersects(text)) {
            EXPECT_GT(countStrokes(img, rest & text, window), 20);
        }
    }
}

}  // namespace
