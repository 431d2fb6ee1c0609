#pragma once
// Sending the login and acting on its reply.
#include "provka/core/exam_session.h"
#include "provka/workflow/login/logic/login_checks.h"

#include <functional>

namespace provka::login {

// Shows a host in the login window's server label.
using ShowHost = std::function<void(const QString &host)>;

// What the login window does next.
enum class LoginStep {
    StayInWindow,  // a message was shown; the login button is usable again
    ShowExamList,  // launchText, launchSuffix and examListItems are set
    CloseWindow,   // the window closes without a launch text
};

// Sends "clientLogin" for a form that passed checkLoginForm(): serverHost is
// the trimmed label, the ID number and password go as typed. A host that
// cannot be reached makes way for the fallback addresses in turn, each shown
// through `showHost` before it is tried. Raises TAppException for "-2", "-1"
// and "0"; "lowerbanben" opens the download page and ends the program.
LoginStep submitLogin(ExamSession &session, const LoginForm &form, const ShowHost &showHost);

// The reply branches alone (the code is not "-3").
LoginStep handleLoginReply(ExamSession &session, const ServiceResult &result);

}  // namespace provka::login
