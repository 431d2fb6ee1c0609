/*
 * Turns an exception into a prompt and then ends the process. onAppException gets the text from
 * appExceptionMessage, shows it unless it is null, and calls exitProgram, which leaves the
 * switched desktop before it runs an installed handler or exits.
 */
#include "provka/core/app_exception.h"

#include "common/prompt.h"
#include "platform/desktop_session.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace provka {

// m_what is built from the members, as the parameters have been moved from by then.
TAppException::TAppException(QString eType, QString eInfo)
    : m_exceptionType(std::move(eType)), m_exceptionInfo(std::move(eInfo)),
      m_what((m_exceptionType + QLatin1Char(' ') + m_exceptionInfo).toUtf8())
{
}

QString appExceptionMessage(const std::exception *e)
{
    const auto *app = dynamic_cast<const TAppException *>(e);
    if (!app)
        return derror::kGenericText;
    bool isNumber = false;
    const int type = app->getExceptionType().toInt(&isNumber);
    if (!isNumber)
        return derror::kGenericText;
    // A numeric type outside -5 to 1 gives a null text, so the program ends without a prompt.
    if (type < -5 || type > 1)
        return {};
    const QString &info = app->getExceptionInfo();
    const qsizetype bar = info.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return derror::kGenericText;
    // The second piece of the split at "|".
    const qsizetype next = info.indexOf(QLatin1Char('|'), bar + 1);
    // For "DERROR_0004|a|b", bar is 11 and next is 13, so mid(12, 1) gives "a".
    return info.mid(bar + 1, next < 0 ? -1 : next - bar - 1);
}

void onAppException(const std::exception *e)
{
    const QString text = appExceptionMessage(e);
    if (!text.isNull())
        suite::showMessage(QStringLiteral("提示"), text, suite::PromptIcon::Information);
    exitProgram();
}

namespace {
ExitHandler g_exitHandler;
}

ExitHandler setExitHandler(ExitHandler handler)
{
    std::swap(g_exitHandler, handler);
    return handler;
}

void exitProgram()
{
    platform::switchToDefaultDesktop();
    if (g_exitHandler) {
        g_exitHandler();
        throw ProgramExit{};
    }
    if (QCoreApplication::instance())
        QCoreApplication::exit(1);
    // _exit skips destructors and stdio cleanup, so buffered output is flushed by hand.
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace provka
