#pragma once
// Radio buttons and check boxes whose option text wraps inside the height
// the builder measured, so long options take several lines. The whole
// control is clickable.
#include <QCheckBox>
#include <QRadioButton>

namespace provka {

class OptionRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

class OptionCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// The height `text` takes when wrapped at `width` in `font`.
int WrappedTextHeight(const QFont &font, const QString &text, int width);

}  // namespace provka
