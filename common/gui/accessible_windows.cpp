#include "common/gui/accessible_windows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QMainWindow>

namespace suite {

namespace {

QAccessibleInterface *windowFactory(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Asked first for the most derived class: only the suite's own classes
    // (Qt's start with a Q and have interfaces of their own).
    if (!widget || !widget->isWindow() || className != QLatin1String(object->metaObject()->className())
        || className.startsWith(QLatin1Char('Q')) || qobject_cast<QDialog *>(widget)
        || qobject_cast<QMainWindow *>(widget))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void installAccessibleWindows()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(windowFactory);
    }
}

}  // namespace suite
