#pragma once
// Installs the QMessageBox backend of the prompt seam. With an owner the
// boxes are owned by that window (kept above it, even when it stays on top).
class QWidget;
namespace suite {
void installDialogPromptBackend(QWidget *owner = nullptr);
}
