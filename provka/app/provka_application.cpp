/*
 * Wraps Qt's event delivery in runGuarded, whose result becomes notify's own.
 */
#include "provka_application.h"

#include "provka/core/app_exception.h"

namespace provka {

bool ProvkaApplication::notify(QObject *receiver, QEvent *event)
{
    return runGuarded([&] { return QApplication::notify(receiver, event); });
}

}  // namespace provka
