/*
 * Reports an address to load through one signal, addressEntered, fed by two paths: Enter in the
 * field and a choice in the open list. m_choosing is true from showPopup until a choice is
 * reported or the list has closed, and it filters out the combo's other activated signals. Entries
 * come from remember, as Enter itself inserts nothing; showAddress changes the field alone.
 */
#include "tavlo/gui/address_combo.h"

#include "tavlo/gui/shell_commands.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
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
    lineEdit()->installEventFilter(this);
    lineEdit()->setAccessibleName(QString::fromUtf8(kAddressName));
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
        // Cleared at once, so a second activated signal for the same choice emits nothing.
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
    // Removing or inserting entries can change the combo's current item and with it the field, so
    // the text shown or being typed is put back at the end.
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

namespace tavlo::gui {

bool AddressCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QMimeData *data = drop->mimeData();
        if (data && data->hasUrls() && !data->urls().isEmpty()) {
            // Only the first link is taken; returning true below keeps the line edit from also
            // inserting the dropped text.
            lineEdit()->setText(data->urls().constFirst().toString());
            lineEdit()->setFocus();
            drop->acceptProposedAction();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace tavlo::gui
