/*
 * Places a question view's widgets from top to bottom. Most methods take the height reached so far
 * and return where the next part may start, so the caller chains them in display order. The stem
 * picture stands beside the text, so its lower end travels apart, in m_pictureBottom, and finish
 * reconciles the two; finish therefore comes last. QRect's bottom() and right() name the last
 * pixel inside, hence the + 1 throughout.
 */
#include "provka/paper/views/view_layout.h"

#include "provka/paper/model/choice_grid.h"
#include "provka/paper/views/answer_boxes.h"
#include "provka/paper/views/option_buttons.h"
#include "provka/paper/views/picture_panel.h"
#include "provka/paper/views/question_views.h"

#include <QAbstractButton>
#include <QLabel>

namespace provka {

namespace {

// heightForWidth can answer -1 when the height does not depend on the width; the label still gets
// one pixel.
void PlaceWrapped(QLabel *label, int left, int top, int width)
{
    label->setGeometry(left, top, width, std::max(1, label->heightForWidth(width)));
}

}  // namespace

ViewLayout::ViewLayout(QuestionFra *view, int areaWidth, const BuildFlags &flags)
    : m_view(view), m_w(areaWidth), m_flags(flags)
{
}

bool ViewLayout::hasStemPicture() const
{
    return !m_view->question().stemImage.isEmpty();
}

// Returns the end of the stem text even when the picture reaches lower; that end is kept in
// m_pictureBottom.
int ViewLayout::placeStem(const PictureRule &rule)
{
    QLabel *stem = m_view->lblTiGan;
    if (!hasStemPicture()) {
        PlaceWrapped(stem, 10, 5, m_w - 40);
        return stem->geometry().bottom() + 1;
    }
    PlaceWrapped(stem, 10, 1, m_w - rule.stemWidthCut);
    PicturePanel *panel = m_view->stemPanel();
    // The panel is placed from the right edge, so it keeps its distance to that edge at any area
    // width.
    panel->move(m_w - rule.panelLeftCut, stem->y());
    panel->show();
    panel->showFragment(m_view->question().stemImage);
    QLabel *caption = m_view->lbltgtp;
    caption->move(panel->x() + (panel->width() - caption->width()) / 2, panel->geometry().bottom() + 1 + 5);
    caption->show();
    m_pictureBottom = caption->geometry().bottom() + 1 + 5;
    return stem->geometry().bottom() + 1;
}

int ViewLayout::placeMaterialStem()
{
    if (hasStemPicture()) {
        const int bottom = placeStem(kMaterialPictures);
        const int captionHeight = m_view->lbltgtp->height();
        // Sets a least height for the picture column, whatever placeStem worked out from the
        // caption's position.
        m_pictureBottom = std::max(m_pictureBottom, PicturePanel::kHeight + captionHeight + 15);
        return bottom;
    }
    QLabel *stem = m_view->lblTiGan;
    // Both variants end at the same right edge: in an area 700 wide, 50 + 620 and 10 + 660 both
    // give 670.
    if (m_flags.images)
        PlaceWrapped(stem, 50, 5, m_w - 80);
    else
        PlaceWrapped(stem, 10, 5, m_w - 40);
    return stem->geometry().bottom() + 1;
}

// Works in two passes, because the grid needs every option's size before it can give any cell a
// position: the first measures, the second moves the buttons and panels.
int ViewLayout::placeOptions(int top, const OptionRule &rule)
{
    const QuestionData &q = m_view->question();
    const int h = ColumnStep(m_w);
    // The 50 pixels taken off here are added back to the control's width below: a step of 300
    // measures text at 250 and gives a control of 300.
    const int m = h - 50;
    std::array<QSize, kMaxOptions> controlSizes{};
    std::array<QSize, kMaxOptions> cellSizes{};
    std::array<bool, kMaxOptions> shown{};
    for (int p = 0; p < q.positions; ++p) {
        const OptionData &o = q.options[p];
        // An absent option keeps its index and goes to the grid as not shown, so later options
        // keep their position letters.
        shown[p] = o.present;
        if (!o.present)
            continue;
        if (o.isImage) {
            controlSizes[p] = rule.imageControl;
            // The cell is as high as the picture panel while the button keeps the rule's size, so
            // the grid reserves room for the panel.
            cellSizes[p] = QSize(rule.imageControl.width(), PicturePanel::kHeight);
            continue;
        }
        // Beside a stem picture the odd positions wrap their text earlier, by the rule's cut.
        const int measure = hasStemPicture() && p % 2 == 1 ? m - rule.rightColumnCut : m;
        const QString caption = q.optionCaption(p);
        m_view->lblTemp->setText(caption);
        m_view->lblTemp->resize(measure, WrappedTextHeight(m_view->font(), caption, measure));
        controlSizes[p] = QSize(m_view->lblTemp->width() + 50, m_view->lblTemp->height());
        cellSizes[p] = controlSizes[p];
    }
    const ChoiceGrid grid = LayoutChoiceGrid(top, h, cellSizes, shown, q.positions);
    for (int p = 0; p < q.positions; ++p) {
        QAbstractButton *button = m_view->optionButtons[p];
        if (!button || !shown[p])
            continue;
        const OptionData &o = q.options[p];
        // Only the cell's corner is used; the size comes from the first pass.
        button->setGeometry(QRect(grid.cells[p].topLeft(), controlSizes[p]));
        button->show();
        if (o.isImage) {
            button->setText(QStringLiteral(" ") + QuestionData::PositionLetter(p) + QStringLiteral("、"));
            PicturePanel *panel = m_view->optionPanel(p);
            // Starts 50 pixels into the button, leaving the position letter visible to its left.
            panel->move(button->x() + 50, button->y());
            panel->show();
            panel->showFragment(o.text);
        }
    }
    return grid.bottom;
}

int ViewLayout::placeEssayBox(int top, int width)
{
    AnswerBox *box = m_view->essayBox;
    box->setGeometry(20, top, width, 80);
    box->show();
    return box->geometry().bottom() + 1;
}

// The cast is unchecked, so this may be called only for a TTianKongFra view. With no blanks it
// returns top unchanged.
int ViewLayout::placeBlanks(int top)
{
    auto *view = static_cast<TTianKongFra *>(m_view);
    const int n = m_view->question().blankCount;
    // Shares the width among four boxes a row: 740 gives (740 - 340) / 4 = 100, or 65 beside a
    // stem picture, and never less than 20.
    const int boxWidth = std::max(20, (m_w - (hasStemPicture() ? 480 : 340)) / 4);
    int bottom = top;
    int rowTop = top;
    int left = 20;
    for (int k = 0; k < n; ++k) {
        if (k > 0 && k % 4 == 0) {
            // Box k - 4 opened the previous row: with its top at 100 and height 30, the new row
            // starts at 140.
            rowTop = view->blankBoxes[k - 4]->geometry().bottom() + 1 + 10;
            left = 20;
        }
        QLabel *label = view->numberLabels[k];
        QFont small = label->font();
        small.setPixelSize(13);
        label->setFont(small);
        label->setGeometry(left, rowTop, 30, std::max(15, label->fontMetrics().height()));
        label->show();
        AnswerBox *box = view->blankBoxes[k];
        box->setGeometry(left + 30, rowTop, boxWidth, 30);
        box->show();
        left = box->geometry().right() + 1 + 20;
        bottom = std::max(bottom, box->geometry().bottom() + 1);
    }
    return bottom;
}

int ViewLayout::placeAnswerLabel(int bottom)
{
    QLabel *label = m_view->lblDaAn;
    // Sized first, because the bottom edge read below depends on the height.
    label->adjustSize();
    label->move(20, bottom + 10);
    if (m_flags.review != 1) {
        label->hide();
        // The gap of 10 is kept even when the label is hidden.
        return bottom + 10;
    }
    label->show();
    m_answerLabelBottom = label->geometry().bottom() + 1;
    return m_answerLabelBottom + 10;
}

// Outside review it takes no space and returns bottom unchanged. In review a bottom of 200 puts
// the box at 210 and returns 300.
int ViewLayout::placeReferenceBox(int bottom, int left, int width)
{
    if (m_flags.review != 1)
        return bottom;
    AnswerBox *box = m_view->referenceBox(m_view->kind() == ViewKind::JianDa ? 40000 : 10000);
    box->setGeometry(left, bottom + 10, width, 80);
    box->show();
    return box->geometry().bottom() + 1 + 10;
}

int ViewLayout::placeAnalysis(int bottom, int left, int width)
{
    if (m_flags.review != 1 || !m_flags.showAnalysis)
        return bottom;
    QLabel *label = m_view->analysisLabel();
    // Starts right at bottom, since the answer label and reference box already add a gap of 10 to
    // what they return in review.
    PlaceWrapped(label, left, bottom, width);
    label->show();
    return label->geometry().bottom() + 1 + 10;
}

// Keeps the view's y and takes the larger end as its height: text ending at 180 beside a picture
// column ending at 240 gives 240, so the caption is not cut off.
void ViewLayout::finish(int end)
{
    m_view->setGeometry(10, m_view->y(), m_w - 30, std::max(end, m_pictureBottom));
}

}  // namespace provka
