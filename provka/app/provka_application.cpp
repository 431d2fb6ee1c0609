#include "provka_application.h"

#include "provka/core/app_exception.h"

namespace provka {

bool ProvkaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const ProgramExit &) {
        throw;
    } catch (const std::exception &e) {
        onAppException(&e);
    } catch (...) {
        onAppException(nullptr);
    }
}

}  // namespace provka
