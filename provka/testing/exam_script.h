#pragma once
// The simulator's exam service as the exam client's tests script and read
// it: rules for its commands, the calls it received, and the outcome of a
// step of the client that may raise or end the program.
#include "provka/core/app_exception.h"
#include "provka/core/exam_session.h"
#include "sim/sim_server.h"

#include <QString>

#include <string>
#include <type_traits>
#include <vector>

namespace provka::testing {

// Replaces the exam service's rules with `rules` (comma-separated rule
// objects), forgetting the calls so far.
inline void scriptExam(sim::SimServer &server, const QString &rules)
{
    server.clearCalls();
    server.loadScenarioText(("{\"exam\":{\"commands\":[" + rules + "]}}").toStdString());
}

// "127.0.0.1:port": what the exam client calls its server host.
inline QString hostOf(const sim::SimServer &server) { return QString::fromStdString(server.httpHostPort()); }

// "provka://<fields>|<host>/": the launch text of an exam link.
inline QString launchText(const QString &fields, const QString &host)
{
    return QStringLiteral("provka://") + fields + QLatin1Char('|') + host + QLatin1Char('/');
}

// The session talks to the simulator's exam service from now on.
inline void connectSession(ExamSession &session, const sim::SimServer &server)
{
    session.state().serverHost = hostOf(server);
    session.createServiceChannel();
}

// The exam service's calls of `command`, in order.
inline std::vector<sim::RecordedCall> callsOf(const sim::SimServer &server, const std::string &command)
{
    std::vector<sim::RecordedCall> out;
    for (const auto &c : server.calls("exam"))
        if (c.command == command)
            out.push_back(c);
    return out;
}

// The commands the exam service received, in order.
inline std::vector<std::string> commandsSent(const sim::SimServer &server)
{
    std::vector<std::string> out;
    for (const auto &c : server.calls("exam"))
        out.push_back(c.command);
    return out;
}

// What a step of the client came to: what it returned (a QString), or
// "done" when it returns nothing; "exit" when it ended the program (under
// ClientTestEnv); else `raisedPrefix` + "<type>:<info>" of the exception it
// raised.
template <class F>
QString outcomeOf(F step, const QString &raisedPrefix = {})
{
    try {
        if constexpr (std::is_void_v<decltype(step())>) {
            step();
            return QStringLiteral("done");
        } else {
            return step();
        }
    } catch (const TAppException &e) {
        return raisedPrefix + e.getExceptionType() + ":" + e.getExceptionInfo();
    } catch (const ProgramExit &) {
        return QStringLiteral("exit");
    }
}

}  // namespace provka::testing
