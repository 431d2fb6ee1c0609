/*
 * Looks for the first gap in the login form and reports only that one. The order decides the
 * message: a form with nothing filled in reports the server address. Texts are tested for being
 * blank, not for their format.
 */
#include "provka/workflow/login/logic/login_checks.h"

#include "provka/workflow/login/logic/login_texts.h"

namespace provka::login {

std::optional<LoginCheckFailure> checkLoginForm(const LoginForm &form)
{
    if (form.serverLabel.trimmed().isEmpty())
        return LoginCheckFailure{kNoServerAddress, LoginField::None};
    if (!form.formal && !form.mock)
        return LoginCheckFailure{kNoExamNature, LoginField::None};
    if (form.idNumber.trimmed().isEmpty())
        return LoginCheckFailure{kNoIdNumber, LoginField::UserName};
    if (form.password.trimmed().isEmpty())
        return LoginCheckFailure{kNoPassword, LoginField::Password};
    return std::nullopt;
}

}  // namespace provka::login
