#pragma once
// Scripts in the paper's web pages, and windows' deletion, for the paper's
// GUI tests (the application object and screenshots come from
// provka/testing/gui_test_app.h, waits from the test kit).
#include <QString>
#include <QVariant>
#include <memory>

class QWebEnginePage;

namespace provka::testing {

// The answer of a script run in a page. The page calls back whenever it
// likes, at the latest with an empty value when it is destroyed, so the
// answer lives in shared state: a late call touches nothing of the test.
struct ScriptAnswer {
    bool done = false;
    QVariant value;
};
std::shared_ptr<ScriptAnswer> RunScript(QWebEnginePage *page, const QString &script);

// Deletes what waits for deletion (closed windows with Qt::WA_DeleteOnClose)
// now, so that their pages go away within the test that opened them.
void FlushDeletions();

}  // namespace provka::testing
