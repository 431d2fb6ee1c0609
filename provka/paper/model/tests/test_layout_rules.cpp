// The option grid of choice views and the picture fragments.
#include "provka/paper/model/choice_grid.h"
#include "provka/paper/model/html_fragment.h"

#include <gtest/gtest.h>

using namespace provka;

namespace {

// Checks the option grid's arithmetic and the reading of picture markup, both as plain values
// without building a widget. The grid test passes a column step from ColumnStep into
// LayoutChoiceGrid and follows the running top from row to row. The fragment test feeds img tags
// to the wrapping, size-stripping and parsing functions.
TEST(ChoiceGrid, RowsStartBelowTheTallerNeighbour)
{
    std::array<QSize, kMaxOptions> sizes;
    sizes.fill(QSize(100, 20));
    sizes[1] = QSize(300, 60);   // B wraps to three lines
    sizes[2] = QSize(50, 121);   // C is an image option: its panel's height counts
    std::array<bool, kMaxOptions> shown{true, true, true, true, true, false, true};
    // The step is half of the width less 60: (1000 - 60) / 2 = 470. The right column therefore
    // starts at 20 + 470 = 490.
    const int h = ColumnStep(1000);
    EXPECT_EQ(h, 470);
    const ChoiceGrid g = LayoutChoiceGrid(50, h, sizes, shown, kMaxOptions);
    EXPECT_EQ(g.cells[0].topLeft(), QPoint(20, 50));
    EXPECT_EQ(g.cells[1].topLeft(), QPoint(490, 50));
    EXPECT_EQ(g.cells[2].topLeft(), QPoint(20, 50 + 60 + 10));      // below the taller of A and B
    EXPECT_EQ(g.cells[3].topLeft(), QPoint(490, 120));
    EXPECT_EQ(g.cells[4].topLeft(), QPoint(20, 120 + 121 + 10));     // below the image option
    // A hidden option gets a null rectangle but keeps its slot: F leaves a gap beside E, and G
    // still opens a new row at the left.
    EXPECT_TRUE(g.cells[5].isNull());
    EXPECT_EQ(g.cells[6].topLeft(), QPoint(20, 251 + 20 + 10));
    EXPECT_EQ(g.bottom, 281 + 20);

    // Two positions (true/false) form one row.
    const ChoiceGrid tf = LayoutChoiceGrid(5, h, sizes, shown, 2);
    // The position count outranks the shown flags: C is flagged as shown but lies past position
    // two. The bottom is 5 + 60, with no gap of 10 after the last row.
    EXPECT_EQ(tf.cells[1].top(), 5);
    EXPECT_TRUE(tf.cells[2].isNull());
    EXPECT_EQ(tf.bottom, 65);

    EXPECT_EQ(ColumnStep(61), 0);   // 0.5 rounds to even
    EXPECT_EQ(ColumnStep(63), 2);   // 1.5 rounds to even
    EXPECT_EQ(ColumnStep(65), 2);   // 2.5 rounds to even
}

TEST(HtmlFragment, WrappingNaturalSizeAndPicture)
{
    const QString fragment = "<img src=\"http://127.0.0.1:8080/p/a.png?x=1&amp;y=2\" width=\"192px\" height=\"120px\">";
    EXPECT_EQ(WrapHtmlFragment("<b>x</b>"),
              "<html><body style = \"margin:0;padding:0;\"> <b>x</b></body></html>");
    // Both attributes go together with their values, but the blanks around them stay, hence two
    // before the bracket. The entity is left encoded here, whereas ReadFragmentPicture decodes it
    // for the URL.
    EXPECT_EQ(NaturalSizeFragment(fragment), "<img src=\"http://127.0.0.1:8080/p/a.png?x=1&amp;y=2\"  >");

    const FragmentPicture p = ReadFragmentPicture(fragment);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.source, QUrl("http://127.0.0.1:8080/p/a.png?x=1&y=2"));
    EXPECT_EQ(p.size, QSize(192, 120));

    // Names match in either case, and values may be single-quoted or bare. A negative width
    // discards the whole size, even with a valid height, and a tag without its closing bracket is
    // still found.
    const struct {
        QString fragment;
        bool found;
        QString url;
        QSize size;
    } cases[] = {
        {"<IMG SRC='b.png' WIDTH=30 HEIGHT=40>", true, "http://host/dir/b.png", QSize(30, 40)},
        {"text <img src=\"/c.png\">", true, "http://host/c.png", QSize()},
        {"<img width=\"10\">", false, "", QSize()},
        {"no picture", false, "", QSize()},
        {"<img src=\"d.png\" width=\"-4\" height=\"5\"", true, "http://host/dir/d.png", QSize()},
    };
    for (const auto &c : cases) {
        // Relative sources resolve against the page address: "b.png" lands in /dir/, while
        // "/c.png" starts at the host root.
        const FragmentPicture q = ReadFragmentPicture(c.fragment, QUrl("http://host/dir/page.html"));
        EXPECT_EQ(q.found, c.found) << c.fragment.toStdString();
        if (c.found) {
            EXPECT_EQ(q.source, QUrl(c.url)) << c.fragment.toStdString();
        }
        EXPECT_EQ(q.size, c.size) << c.fragment.toStdString();
    }
}

}  // namespace
