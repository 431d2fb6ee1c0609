#pragma once
// The address bar's editable list: Enter in the field or a choice from the
// open list gives the text to load, once. Leaving the field, arrow keys
// and the field matching an entry load nothing. A link dropped on the
// field puts its address there (Enter then loads it).
#include <QComboBox>

namespace tavlo::gui {

class AddressCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit AddressCombo(QWidget *parent = nullptr);

    // Shows `address` in the field (the active tab's address).
    void showAddress(const QString &address);
    // Keeps `address` at the top of the list (at most maxCount entries).
    void remember(const QString &address);

    void showPopup() override;
    void hidePopup() override;

protected:
    // A dropped link puts its address (not its text) in the field.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void addressEntered(const QString &text);

private:
    bool m_choosing = false;
};

}  // namespace tavlo::gui
