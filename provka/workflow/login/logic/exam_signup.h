#pragma once
// The exam sign-up button: asks the service for the sign-up page and opens
// it with the desktop's browser.
#include "provka/core/exam_session.h"

namespace provka::login {

enum class SignUpStep {
    StayOpen,   // a message was shown; the button is usable again
    CloseList,  // the sign-up page was opened; the exam list closes
};

// Sends "queryBmdz" with the trimmed ID number and password and the nature
// ("1" formal, "2" mock). "-2" and "-1" raise TAppException "-1".
SignUpStep signUp(ExamSession &session, bool formal, const QString &idNumber, const QString &password);

}  // namespace provka::login
