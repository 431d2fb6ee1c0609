/*
 * Paints radio and check options with wrapped text and lets them be clicked anywhere. Both classes
 * draw through PaintOption, which asks the current style for the indicator and focus frame but
 * lays out the text itself. WrappedTextHeight measures with the same text flags, so a button can
 * be given the height its text will need.
 */
#include "provka/paper/views/option_buttons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOption>

namespace provka {

namespace {

// Shared by drawing and measuring; different flags would break lines differently, and the measured
// height would no longer fit.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

void PaintOption(QAbstractButton *button, bool radio)
{
    QPainter painter(button);
    QStyleOptionButton option;
    // initFrom covers general widget state such as enabled and focus, but not checked or pressed,
    // which are added below.
    option.initFrom(button);
    option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (button->isDown())
        option.state |= QStyle::State_Sunken;

    QStyle *style = button->style();
    const QRect indicator = style->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    // The indicator sits beside the first line of the text.
    const int lineHeight = button->fontMetrics().height();
    QStyleOptionButton mark = option;
    // An indicator 13 high beside a line of 17 starts at 2. One taller than the line starts at 0
    // instead of above the button's edge.
    mark.rect = QRect(indicator.left(), std::max(0, (lineHeight - indicator.height()) / 2), indicator.width(),
                      indicator.height());
    style->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &mark,
                         &painter, button);

    // right() is the last column inside the indicator, so + 5 leaves four empty pixels: an
    // indicator on columns 0 to 12 puts the text at 17.
    const int textLeft = mark.rect.right() + 5;
    const QRect textRect(textLeft, 0, button->width() - textLeft, button->height());
    painter.setPen(button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText));
    painter.drawText(textRect, kTextFlags, button->text());
    if (button->hasFocus()) {
        // Where the keyboard is: a focus frame around the option's text.
        QStyleOptionFocusRect focus;
        focus.initFrom(button);
        // The frame follows the wrapped text, not the whole button, and is clipped so that its
        // margin is not drawn outside the widget.
        focus.rect = painter.boundingRect(textRect, kTextFlags, button->text()).adjusted(-2, -1, 2, 1)
                         .intersected(button->rect());
        focus.backgroundColor = button->palette().color(QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, button);
    }
}

}  // namespace

void OptionRadioButton::paintEvent(QPaintEvent *) { PaintOption(this, true); }
// Accepting the full rectangle makes the wrapped lines below the first clickable too.
bool OptionRadioButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void OptionCheckBox::paintEvent(QPaintEvent *) { PaintOption(this, false); }
bool OptionCheckBox::hitButton(const QPoint &pos) const { return rect().contains(pos); }

int WrappedTextHeight(const QFont &font, const QString &text, int width)
{
    const QFontMetrics metrics(font);
    // The width is that of the text column, without the indicator and gap. It is raised to at
    // least 1, and the height of 1 << 20 leaves room for the text to wrap freely.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), kTextFlags, text).height();
}

}  // namespace provka
