#pragma once
// Every message box and question of the code under test, answered at once
// and recorded as "caption TAB text", instead of the prompt log and the
// scripted answers of the environment. The previous backend comes back with
// the object.
#include "common/prompt.h"

#include <QString>
#include <QStringList>

namespace provka::testing {

class PromptRecorder {
public:
    explicit PromptRecorder(suite::PromptAnswer answer = suite::PromptAnswer::Ok)
    {
        qunsetenv("SUITE_PROMPT_ANSWERS");
        qunsetenv("SUITE_PROMPT_LOG");
        m_previous = suite::setPromptBackend([this, answer](const suite::PromptRequest &r) {
            prompts << r.caption + '\t' + r.text;
            return answer;
        });
    }
    ~PromptRecorder() { suite::setPromptBackend(m_previous); }
    PromptRecorder(const PromptRecorder &) = delete;
    PromptRecorder &operator=(const PromptRecorder &) = delete;

    QStringList prompts;  // caption TAB text, in order

private:
    suite::PromptBackend m_previous;
};

}  // namespace provka::testing
