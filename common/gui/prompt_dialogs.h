#pragma once
// Installs the QMessageBox backend of the prompt seam.
namespace suite {
void installDialogPromptBackend();
}
