#pragma once
// Positions of the option controls of a choice view: two columns and up to
// four rows; each row starts 10 px below the taller control of the row
// above, so a long wrapped option pushes the following rows down.
#include "provka/paper/model/question_data.h"

#include <QRect>
#include <QSize>
#include <array>

namespace provka {

struct ChoiceGrid {
    std::array<QRect, kMaxOptions> cells;  // empty rect for positions not shown
    int bottom = 0;                        // lowest bottom of a shown cell
};

// `top` is the first row's top (stem bottom + 10), `columnStep` the column
// step H; `sizes` are the controls' sizes (an image option counts with its
// picture panel's height). Positions not shown take no room.
ChoiceGrid LayoutChoiceGrid(int top, int columnStep, const std::array<QSize, kMaxOptions> &sizes,
                            const std::array<bool, kMaxOptions> &shown, int positions);

// H = round((W - 60) / 2) for a question area of width W.
int ColumnStep(int areaWidth);

}  // namespace provka
