#pragma once
// The one seam every message box and question of the suite goes through.
//
// SUITE_PROMPT_LOG=<file>: every prompt is appended as one line
//   caption TAB text (line breaks as \n) TAB answer.
// SUITE_PROMPT_ANSWERS=<file>: questions take their answers from the file's
//   lines in order (ok, cancel, yes, no); when the lines run out the negative
//   answer is taken. Messages close themselves. Nothing is shown.
// With neither, the installed backend (real dialogs) is asked.
#include <QString>
#include <functional>

namespace suite {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
    QString caption;
    QString text;
    PromptIcon icon = PromptIcon::Information;
    PromptButtons buttons = PromptButtons::Ok;
};

using PromptBackend = std::function<PromptAnswer(const PromptRequest &)>;

// Installs the backend that shows real dialogs (the GUI programs install
// the Qt one at start). Returns the previous backend.
PromptBackend setPromptBackend(PromptBackend backend);

PromptAnswer showPrompt(const PromptRequest &request);

inline void showMessage(const QString &caption, const QString &text, PromptIcon icon = PromptIcon::Information)
{
    showPrompt({caption, text, icon, PromptButtons::Ok});
}

inline PromptAnswer askQuestion(const QString &caption, const QString &text,
                                PromptButtons buttons = PromptButtons::YesNo,
                                PromptIcon icon = PromptIcon::Question)
{
    return showPrompt({caption, text, icon, buttons});
}

// True when prompts are answered from SUITE_PROMPT_ANSWERS: nobody is at
// the screen, so windows that only show a result close by themselves.
bool unattended();

// A notice that shows itself and goes away without an answer (pop-up
// notices): only written to SUITE_PROMPT_LOG, with "shown" as its answer.
void logNotice(const QString &caption, const QString &text);

QString promptAnswerName(PromptAnswer answer);
// The answer taken when nobody answers (or when scripted answers run out).
PromptAnswer negativeAnswer(PromptButtons buttons);

// Forgets how many scripted answers were taken (tests that reuse a file).
void resetScriptedAnswers();

}  // namespace suite
