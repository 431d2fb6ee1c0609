/*
 * Runs the login form modally and throws ProgramExit if it ended the program.
 */
#include "provka/workflow/login/login_window.h"

#include "provka/workflow/login/frm_login.h"

namespace provka {

void showLoginWindow(ExamSession &session)
{
    login::TFrm_Login form(session);
    form.exec();
    if (form.programEnded())
        throw ProgramExit{};
}

}  // namespace provka
