/*
 * Places a dialog when the program shows it, and carries a program end from a child dialog up to
 * the dialog that opened it.
 */
#include "provka/workflow/login/guarded_dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace provka::login {

void GuardedDialog::centreOnScreen()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void GuardedDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    centreOnScreen();
    onShown();
}

int GuardedDialog::execChild(GuardedDialog &child)
{
    const int result = child.exec();
    // The child's guarded() has already turned ProgramExit into a flag, so it is thrown again here
    // for the parent's guarded() to catch.
    if (child.programEnded())
        throw ProgramExit{};
    return result;
}

}  // namespace provka::login
