#include "tavlo/gui/address_combo.h"

#include <QLineEdit>
#include <QTimer>

namespace tavlo::gui {

AddressCombo::AddressCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxCount(25);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumContentsLength(40);
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString text = currentText().trimmed();
        if (!text.isEmpty())
            emit addressEntered(text);
    });
    // The combo also reports "activated" when the field loses the focus
    // with a text that is in the list; only a choice in the list counts.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!m_choosing)
            return;
        m_choosing = false;
        emit addressEntered(itemText(index));
    });
}

void AddressCombo::showAddress(const QString &address)
{
    lineEdit()->setText(address);
    lineEdit()->setCursorPosition(0);
}

void AddressCombo::remember(const QString &address)
{
    if (address.isEmpty())
        return;
    const int at = findText(address, Qt::MatchExactly);
    if (at == 0)
        return;
    const QString shown = lineEdit()->text();
    if (at > 0)
        removeItem(at);
    insertItem(0, address);
    while (count() > maxCount())
        removeItem(count() - 1);
    lineEdit()->setText(shown);
}

void AddressCombo::showPopup()
{
    m_choosing = true;
    QComboBox::showPopup();
}

void AddressCombo::hidePopup()
{
    QComboBox::hidePopup();
    // The choice (if any) is reported right after the list closes.
    QTimer::singleShot(0, this, [this] { m_choosing = false; });
}

}  // namespace tavlo::gui
