/*
 * Sends a login and turns the reply into the window's next step. submitLogin() tries the host in
 * the label, then the fallback hosts for as long as the code is -3, and gives the first other
 * reply to handleLoginReply(). The session's state carries the result: serverHost keeps the last
 * host tried, and a "list" reply fills in what the exam list needs later.
 */
#include "provka/workflow/login/logic/login_flow.h"

#include "common/prompt.h"
#include "platform/desktop_open.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_commands.h"
#include "provka/core/provka_settings.h"
#include "provka/workflow/login/logic/login_texts.h"

namespace provka::login {
namespace {

void tell(const QString &text) { suite::showMessage(kPromptCaption, text, suite::PromptIcon::Information); }

ServiceResult loginAt(ExamSession &session, const QString &host, const QStringList &args)
{
    // createServiceChannel() takes no host, so the state must hold it first. Each host tried gets
    // a new channel.
    session.state().serverHost = host;
    session.createServiceChannel();
    return session.call(args);
}

}  // namespace

LoginStep submitLogin(ExamSession &session, const LoginForm &form, const ShowHost &showHost)
{
    const QStringList args = commands::clientLogin(form.formal, form.idNumber, form.password);
    ServiceResult result = loginAt(session, form.serverLabel.trimmed(), args);
    if (result.codeValue() == -3) {
        for (const QString &host : ProvkaSettings::fallbackHosts()) {
            if (showHost)
                showHost(host);
            result = loginAt(session, host, args);
            // An error reply ends the walk too: a fallback host that answers "ERROR_7" is raised
            // and the next host is not asked.
            if (result.codeValue() != -3)
                break;
        }
        if (result.codeValue() == -3) {
            tell(kAllHostsUnreachable);
            return LoginStep::StayInWindow;
        }
    }
    return handleLoginReply(session, result);
}

LoginStep handleLoginReply(ExamSession &session, const ServiceResult &result)
{
    RunState &s = session.state();
    const int code = result.codeValue();
    // Code 0 is an error here, while signUp() shows such a reply as a message.
    if (code == -2 || code == -1 || code == 0)
        ExamSession::raise(result);
    if (code >= 2)
        return LoginStep::CloseWindow;
    if (code != 1)
        return LoginStep::StayInWindow;

    const QStringList &reply = result.reply;
    const QString kind = reply.value(1);
    if (kind == QLatin1String("list")) {
        s.launchText = QStringLiteral("Provka://") + reply.value(2) + QStringLiteral("|shengji|");
        s.launchSuffix = QLatin1Char('|') + s.serverHost + QLatin1Char('/');
        s.examListItems = reply.mid(3);
        return LoginStep::ShowExamList;
    }
    tell(reply.value(2));
    if (kind == QLatin1String("lowerbanben")) {
        s.downloadPageUrl = QStringLiteral("http://") + s.serverHost + QLatin1Char('/') + reply.value(3);
        platform::openWithDesktop(s.downloadPageUrl);
        // Under a test's exit handler this throws ProgramExit, so the return below serves the
        // other replies.
        exitProgram();
    }
    // "nobanben", "no" and anything else: the message is all.
    return LoginStep::StayInWindow;
}

}  // namespace provka::login
