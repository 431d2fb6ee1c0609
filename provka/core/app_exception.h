#pragma once
// The exam client's exception and the texts the client raises itself.
#include "provka/core/reply_classification.h"

#include <QString>
#include <exception>
#include <functional>

namespace provka {

namespace derror {
inline const QString k0001 = QStringLiteral("DERROR_0001|考试信息读取错误，请重新启动客户端，点击确定退出程序！");
inline const QString &k0002 = kReplyTransportFailure;
inline const QString k0004 = QStringLiteral("DERROR_0004|系统生成试卷异常！");
inline const QString &k0005 = kReplyEmpty;
inline const QString k0006 = QStringLiteral("DERROR_0006|系统请领试卷异常！");
inline const QString k0010 = QStringLiteral("DERROR_0010|您处于二次提交状态，考试信息文件丢失，系统不能提交你的试卷！");
inline const QString k0011Info = QStringLiteral("DERROR_0011|您处于二次提交状态，考试信息文件损坏，系统不能提交你的试卷！");
inline const QString k0011Answers = QStringLiteral("DERROR_0011|您处于二次提交状态，考试答案文件损坏，系统已结束你的本次考试！");
inline const QString k0012 = QStringLiteral("DERROR_0012|您的考试用时已经用完，系统已强制提交了试卷！");
inline const QString k0013 = QStringLiteral("DERROR_0013|您处于二次提交状态，系统已提交了您的试卷！");
inline const QString k0014 = QStringLiteral("DERROR_0014|您的考试用时已经用完，考试信息文件丢失，系统已结束你的本次考试！");
inline const QString k0015 = QStringLiteral("DERROR_0015|您的考试用时已经用完，考试信息文件损坏，系统已结束你的本次考试！");
// Shown for anything the handler cannot read a text from.
inline const QString kGenericText = QStringLiteral("客户端程序异常，点击确定退出程序！");
}  // namespace derror

class TAppException : public std::exception {
public:
    TAppException(QString eType, QString eInfo);
    static TAppException Create(const QString &eType, const QString &eInfo) { return {eType, eInfo}; }
    const QString &getExceptionType() const { return m_exceptionType; }
    const QString &getExceptionInfo() const { return m_exceptionInfo; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_exceptionType;
    QString m_exceptionInfo;
    QByteArray m_what;
};

// What the application-wide handler shows for `e` (caption "提示"), or a null
// text when it shows nothing. It always ends the program afterwards.
QString appExceptionMessage(const std::exception *e);

// The application-wide handler: shows the message (if any) and calls
// exitProgram().
[[noreturn]] void onAppException(const std::exception *e);

// Ends the program with exit code 1 at once. Tests may install a handler
// that runs instead of ending the process (it must not return normally;
// throwing is fine).
[[noreturn]] void exitProgram();
using ExitHandler = std::function<void()>;
ExitHandler setExitHandler(ExitHandler handler);

// Thrown by a test's exit handler to unwind instead of ending the process.
struct ProgramExit {};

// Runs `handler` and returns what it returns; whatever it throws goes to
// onAppException, except ProgramExit, which passes on.
template <class Handler>
decltype(auto) runGuarded(Handler &&handler)
{
    try {
        return handler();
    } catch (const ProgramExit &) {
        throw;
    } catch (const std::exception &e) {
        onAppException(&e);
    } catch (...) {
        onAppException(nullptr);
    }
}

}  // namespace provka
