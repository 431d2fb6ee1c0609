#pragma once
// A learner's home folder, a simulator and a recorder of what the client
// shows and opens: what every login-stage test against the service needs.
#include "provka/core/app_exception.h"
#include "provka/core/exam_session.h"
#include "provka/testing/client_test_env.h"
#include "provka/testing/exam_script.h"
#include "sim/sim_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace login_test {

using provka::testing::readLines;

// A loopback address nobody listens on: the port of a socket that was bound
// and closed again.
inline QString deadHost()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
}

inline QStringList args(const sim::RecordedCall &c)
{
    QStringList out;
    for (const std::string &a : c.args)
        out << QString::fromStdString(a);
    return out;
}

class LoginFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    sim::SimServer server;
    provka::ExamSession session{dir.path()};
    provka::testing::ClientTestEnv env{dir.path()};
    int &exits = env.exits;

    void SetUp() override
    {
        server.start();
        writeConfig({}, host());
    }

    QString host() const { return provka::testing::hostOf(server); }

    // "confignew.ini" with the given fallback addresses (none by default, so
    // nothing leaves the machine) and short bounds on every call.
    void writeConfig(const QStringList &fallbacks, const QString &fwqdz = {})
    {
        QFile f(QDir(dir.path()).filePath("confignew.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text = QStringLiteral("[ENVIRONMENT]\nfwqdz=%1\n[SERVICE]\nDefaultHost=default.invalid\n"
                                            "FallbackHosts=%2\nConnectTimeoutMs=2000\nCallTimeoutMs=5000\n")
                                 .arg(fwqdz, fallbacks.isEmpty() ? QStringLiteral(",") : fallbacks.join(','));
        f.write(text.toUtf8());
    }

    void script(const QString &commandsJson, sim::SimServer &on) { provka::testing::scriptExam(on, commandsJson); }
    void script(const QString &commandsJson) { script(commandsJson, server); }

    QStringList prompts() const { return env.prompts(); }
    void forgetPrompts() { env.forgetPrompts(); }
    QStringList opened() const { return env.opened(); }
    std::vector<sim::RecordedCall> calls(sim::SimServer &on) const { return on.calls("exam"); }
    std::vector<sim::RecordedCall> calls() const { return server.calls("exam"); }
};

}  // namespace login_test
