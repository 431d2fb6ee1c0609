/*
 * Turns the launch text into a prepared exam session, or ends the program. The text comes from the
 * first parameter or, without one, from the login window, and its fields choose between the
 * administrator forms, an exam-room start and an ordinary start. The two exam starts store the
 * server host, create the service channel and then run the version check. RunState carries the
 * values from one step to the next.
 */
#include "provka/core/launch.h"

#include "common/prompt.h"
#include "platform/desktop_open.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_commands.h"

namespace provka {
namespace {

const QString kSchemePrefix = QStringLiteral("Provka://");

void openDownloadPageAndExit(ExamSession &session)
{
    platform::openWithDesktop(session.state().downloadPageUrl);
    exitProgram();
}

// Registers this computer with launch field 2 and the machine text. handleLaunch does not go on
// after it: the outcome is a raised error or the end of the program, also after a successful
// registration.
void registerComputer(ExamSession &session, const QStringList &f)
{
    RunState &s = session.state();
    s.serverHost = f.value(3);
    session.createServiceChannel();
    const ServiceResult r = session.call(commands::shangChuanExamComputer(f.value(2), session.machineInfo()));
    switch (r.codeValue()) {
    case -3:
    case -2:
        ExamSession::raise(r);
    case -1:
        suite::showMessage(QStringLiteral("提示窗口"), QStringLiteral("与服务器通信错误,请稍后再试！!"));
        exitProgram();
    case 2:
        suite::showMessage(QStringLiteral("提示窗口"), QStringLiteral("注册考试电脑成功!"));
        break;
    default:
        break;
    }
    exitProgram();
}

}  // namespace

QStringList splitLaunchText(const QString &launchText)
{
    const QString body = launchText.mid(kSchemePrefix.size()).chopped(launchText.size() > kSchemePrefix.size() ? 1 : 0);
    return body.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

void handleLaunch(ExamSession &session, const QString &parameter1, const LaunchWindows &windows)
{
    RunState &s = session.state();
    s.launchText.clear();
    if (!parameter1.isEmpty()) {
        s.launchText = parameter1;
    } else {
        try {
            // Thrown inside the try so that a missing callback ends in the same "-5" error as an
            // unexpected failure of the window.
            if (!windows.showLogin)
                throw std::runtime_error("no login window");
            windows.showLogin(session);
        } catch (const ProgramExit &) {
            // Must be passed on unchanged: the catch-all below would turn a requested exit into a
            // "-5" error.
            throw;
        } catch (const TAppException &) {
            throw;
        } catch (...) {
            throw TAppException(QStringLiteral("-5"), derror::k0005);
        }
    }

    const QStringList f = splitLaunchText(s.launchText);
    // value() gives an empty text for an absent field, so short lists can be tested here; at()
    // needs the size check further down.
    if (f.value(0) == QLatin1String("examroommanager")) {
        if (f.value(1) == QLatin1String("tjbjda")) {
            s.serverHost = f.value(3);
            if (windows.showAdminVerification)
                windows.showAdminVerification(session);
            exitProgram();
        }
        if (f.value(1) == QLatin1String("zcksjq"))
            registerComputer(session, f);
    }
    if (f.size() != 4)
        throw TAppException(QStringLiteral("-5"), derror::k0001);

    // An exam-room start brings no record data, so checkClientVersion creates its record from the
    // reply.
    if (f.at(1) == kRoomMode) {
        s.examMode = kRoomMode;
        s.roomEntry = f.at(0);
        s.serverHost = f.at(3);
    } else {
        session.createExamRecord(f.at(0), QString(), f.at(2), QString());
        s.serverHost = f.at(3);
    }
    session.createServiceChannel();
    checkClientVersion(session);
}

void checkClientVersion(ExamSession &session)
{
    RunState &s = session.state();
    const ServiceResult r = session.call(commands::queryClientVersion(s));
    const int code = r.codeValue();
    // Of the codes the channel defines, only 1 goes on to the comparison; 2 returns with nothing
    // stored.
    if (code >= -3 && code <= 0)
        ExamSession::raise(r);
    if (code != 1)
        return;
    const QStringList &reply = r.reply;
    // Any difference counts, so a client newer than the version in the reply is sent to the
    // download page too.
    if (reply.value(1) != kClientVersion) {
        suite::showMessage(QStringLiteral("提示"), QStringLiteral("系统当前版本过低，请您下载最新版本！"));
        // The path's index depends on the mode, because a room reply uses field 6 for the record.
        s.downloadPageUrl = QStringLiteral("http://") + s.serverHost + QLatin1Char('/') +
                            (s.roomMode() ? reply.value(14) : reply.value(6));
        openDownloadPageAndExit(session);
    }
    if (!s.roomMode()) {
        session.record().setScbdsjjg(reply.value(2));
        session.record().setAutoSaveAnswer(reply.value(3));
        s.rateTableHtml = reply.value(4);
        s.rateTableCaption = reply.value(5);
        return;
    }
    if (reply.value(2) == QLatin1String("dlstrerror")) {
        suite::showMessage(QStringLiteral("提示"), reply.value(3));
        openDownloadPageAndExit(session);
    }
    session.createExamRecord(reply.value(6), QString(), reply.value(7), s.roomField10 + s.roomField11);
    session.record().setScbdsjjg(reply.value(2));
    session.record().setAutoSaveAnswer(reply.value(3));
    s.studentName = reply.value(8);
    s.studentIdNumber = reply.value(9);
    s.roomField10 = reply.value(10);
    s.roomField11 = reply.value(11);
    s.roomField12 = reply.value(12);
    s.roomField13 = reply.value(13);
}

}  // namespace provka
