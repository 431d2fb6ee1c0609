/*
 * Asks the service for a sign-up address, opens it on the desktop and tells the caller whether the
 * exam list closes. It creates no channel, so the session must already have one for the right
 * host.
 */
#include "provka/workflow/login/logic/exam_signup.h"

#include "common/prompt.h"
#include "platform/desktop_open.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_commands.h"
#include "provka/workflow/login/logic/login_texts.h"

namespace provka::login {

SignUpStep signUp(ExamSession &session, bool formal, const QString &idNumber, const QString &password)
{
    const ServiceResult r = session.call(commands::queryBmdz(formal, idNumber, password));
    switch (r.codeValue()) {
    case 1:
        // No browser to start ends the program like any other fault here.
        if (!platform::openWithDesktop(r.reply.value(1)))
            throw TAppException(QStringLiteral("-5"), derror::k0005);
        return SignUpStep::CloseList;
    case 0:
        // Piece 0 is shown whole, code included, as in "INFO_0012|暂无可报名考试".
        suite::showMessage(kPromptCaption, r.reply.value(0));
        return SignUpStep::StayOpen;
    case -3:
        suite::showMessage(kPromptCaption, kSignUpUnreachable);
        return SignUpStep::StayOpen;
    case -2:
    case -1:
        // Both codes surface as type "-1", whereas the login reports an empty reply as "-2".
        ExamSession::raise(r, QStringLiteral("-1"));
    default:
        return SignUpStep::StayOpen;
    }
}

}  // namespace provka::login
