#pragma once
// The checks of the login button, in the order the learner meets them.
#include <QString>
#include <optional>

namespace provka::login {

// What the login window holds when the button is pressed.
struct LoginForm {
    QString serverLabel;  // lbl_fwqdz
    bool formal = false;  // rb_zs
    bool mock = false;    // rb_mn
    QString idNumber;     // as typed
    QString password;     // as typed
};

// The control that takes the focus after a failed check.
enum class LoginField { None, UserName, Password };

struct LoginCheckFailure {
    QString message;
    LoginField focus = LoginField::None;
};

// The first failing check, or nothing when the form may be sent. Texts are
// checked trimmed; what is sent stays as typed.
std::optional<LoginCheckFailure> checkLoginForm(const LoginForm &form);

}  // namespace provka::login
