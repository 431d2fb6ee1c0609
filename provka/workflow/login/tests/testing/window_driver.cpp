/*
 * Lets a test act inside modal windows that block its own code. Each step polls with a timer for
 * its window, and since modal loops keep serving timers, it fires wherever the window is shown. A
 * separate timer rejects dialogs that stay open too long.
 */
#include "testing/window_driver.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace login_test {

QWidget *visibleWindow(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == objectName)
            return w;
    return nullptr;
}

// Asks the table's style where it draws the tick box, as a click elsewhere in the cell would not
// toggle it.
void clickTickBox(QTableWidget *table, int row)
{
    QTableWidgetItem *item = table->item(row, 0);
    QStyleOptionViewItem opt;
    opt.initFrom(table->viewport());
    opt.rect = table->visualItemRect(item);
    opt.features = QStyleOptionViewItem::HasCheckIndicator;
    opt.checkState = item->checkState();
    opt.widget = table;
    const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, table);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
}

struct WindowDriver::Step {
    QString name;
    std::function<void(QWidget *)> run;
    QTimer timer;
    bool done = false;
};

WindowDriver::WindowDriver() = default;
WindowDriver::~WindowDriver() = default;

void WindowDriver::when(const QString &objectName, std::function<void(QWidget *)> step)
{
    auto s = std::make_shared<Step>();
    s->name = objectName;
    s->run = std::move(step);
    s->timer.setInterval(10);
    // A raw pointer, because a shared one held by the step's own timer would keep the step alive
    // forever.
    Step *raw = s.get();
    QObject::connect(&s->timer, &QTimer::timeout, [raw] {
        QWidget *w = visibleWindow(raw->name);
        if (!w)
            return;
        // Stopped and marked before running: the step may open a nested modal loop, where a live
        // timer would start it again.
        raw->timer.stop();
        raw->done = true;
        raw->run(w);
    });
    s->timer.start();
    m_steps << s;
}

QStringList WindowDriver::pending() const
{
    QStringList names;
    for (const auto &s : m_steps)
        if (!s->done)
            names << s->name;
    return names;
}

void WindowDriver::watchdog(int ms)
{
    m_watchdog = std::make_unique<QTimer>();
    QTimer *timer = m_watchdog.get();
    QObject::connect(timer, &QTimer::timeout, [this, timer] {
        m_watchdogFired = true;
        timer->setInterval(200);  // until every window is gone
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
    });
    m_watchdog->start(ms);
}

}  // namespace login_test
