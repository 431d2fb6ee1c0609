/*
 * Places option controls row by row in two columns, letting the taller control of a row set where
 * the next row starts. A row at 100 with heights 20 and 50 puts the next one at 160.
 */
#include "provka/paper/model/choice_grid.h"

#include <algorithm>
#include <cmath>

namespace provka {

ChoiceGrid LayoutChoiceGrid(int top, int columnStep, const std::array<QSize, kMaxOptions> &sizes,
                            const std::array<bool, kMaxOptions> &shown, int positions)
{
    ChoiceGrid grid;
    constexpr int kLeft = 20;
    int rowTop = top;
    grid.bottom = top;
    for (int row = 0; row * 2 < positions; ++row) {
        int rowHeight = 0;
        for (int col = 0; col < 2; ++col) {
            const int p = row * 2 + col;
            if (p >= positions || !shown[p])
                continue;
            grid.cells[p] = QRect(QPoint(kLeft + col * columnStep, rowTop), sizes[p]);
            rowHeight = std::max(rowHeight, sizes[p].height());
            grid.bottom = std::max(grid.bottom, rowTop + sizes[p].height());
        }
        rowTop += rowHeight + 10;
    }
    return grid;
}

// Width 705 gives 322.5 and so 322, while 707 gives 323.5 and so 324, under the default rounding
// mode.
int ColumnStep(int areaWidth)
{
    // Halves round to the even neighbour.
    return int(std::nearbyint((areaWidth - 60) / 2.0));
}

}  // namespace provka
