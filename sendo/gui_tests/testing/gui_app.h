#pragma once
// What the uploader's window tests start with: the process's QApplication,
// the plugin the window is given, and a scripted user's answers.
#include "common/prompt.h"

#include <deque>

namespace qrres {
class ComponentLibrary;
}

namespace sendo::testing {

// Makes the process's QApplication named `name` on the Qt platform
// `platform` (once), and loads and initialises the real plugin (lives as
// long as the process). Null, with the failure reported, when the plugin
// cannot be loaded.
qrres::ComponentLibrary *startWindowTests(const char *name, const char *platform = "offscreen");

// What a scripted user answers to `question`: Ok where that is the only
// button, else the next of `answers` (taken), else the negative one.
suite::PromptAnswer scriptedAnswer(const suite::PromptRequest &question, std::deque<suite::PromptAnswer> &answers);

}  // namespace sendo::testing
