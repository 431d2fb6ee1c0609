#pragma once
// Driving the login stage's modal windows from a test: steps run when a
// window of a given name shows, from inside whatever modal loop shows it.
#include "provka/testing/gui_test_app.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QTableWidget;
class QTimer;
class QWidget;

namespace login_test {

using provka::testing::ensureGuiApp;

// Saves a picture of `widget` under <build>/screenshots/login/<name>.png.
inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    return provka::testing::saveScreenshot(widget, QStringLiteral("login"), name);
}

// The visible top-level window with that object name, or null.
QWidget *visibleWindow(const QString &objectName);

// Clicks the check box of `row` in column 0 of `table` with the mouse.
void clickTickBox(QTableWidget *table, int row);

class WindowDriver {
public:
    WindowDriver();
    ~WindowDriver();

    // Runs `step` once, as soon as the window named `objectName` is visible.
    void when(const QString &objectName, std::function<void(QWidget *)> step);
    // Names of the steps that never ran.
    QStringList pending() const;
    // Closes every visible dialog after `ms`, so a broken flow ends the test
    // instead of hanging it.
    void watchdog(int ms);
    bool watchdogFired() const { return m_watchdogFired; }

private:
    struct Step;
    QList<std::shared_ptr<Step>> m_steps;
    std::unique_ptr<QTimer> m_watchdog;
    bool m_watchdogFired = false;
};

}  // namespace login_test
