/*
 * Answers prompts with a modal QMessageBox. The installed function turns the request's icon and
 * button set into their Qt counterparts, blocks in exec() and translates the pressed button back
 * into a PromptAnswer.
 */
#include "common/gui/prompt_dialogs.h"

#include "common/prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace suite {

void installDialogPromptBackend(QWidget *owner)
{
    // The backend can outlive the window it was given. QPointer turns null when the owner is
    // destroyed, and the box then simply opens without a parent.
    setPromptBackend([owner = QPointer<QWidget>(owner)](const PromptRequest &req) {
        QMessageBox box(owner);
        box.setWindowTitle(req.caption);
        box.setText(req.text);
        switch (req.icon) {
        case PromptIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
        case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        switch (req.buttons) {
        case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case PromptButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Ok: return PromptAnswer::Ok;
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        // Cancel and other results land here: a yes/no box yields No, an ok/cancel box Cancel.
        default: return negativeAnswer(req.buttons);
        }
    });
}

}  // namespace suite
