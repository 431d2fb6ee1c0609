#pragma once
// The application object of the paper's GUI tests, and small helpers.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWidget;

namespace provka::testing {

// Creates the QApplication (once; the web engine needs shared GL contexts).
void EnsureGuiApp();

// Runs the event loop until `done` holds or `timeoutMs` passed; returns done().
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000);

// Saves a picture of `widget` into the test output folder; returns the path.
QString SaveScreenshot(QWidget *widget, const QString &name);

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
