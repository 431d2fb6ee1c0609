#pragma once
// The application object of the paper's GUI tests, and small helpers.
#include <QString>
#include <functional>

class QWidget;

namespace provka::testing {

// Creates the QApplication (once; the web engine needs shared GL contexts).
void EnsureGuiApp();

// Runs the event loop until `done` holds or `timeoutMs` passed; returns done().
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000);

// Saves a picture of `widget` into the test output folder; returns the path.
QString SaveScreenshot(QWidget *widget, const QString &name);

}  // namespace provka::testing
