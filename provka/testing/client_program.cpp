/*
 * Runs the client as child processes and exchanges files with them in one work folder: the setters
 * write what a child is to read, and the readers return what it left there. start() lays this
 * object's variables and then the guard's over the caller's environment and keeps the process,
 * finish() reduces its end to one number, and run() chains the two. The pilot script must be set
 * before start(), which fixes the child's environment.
 */
#include "provka/testing/client_program.h"

#include <QDir>
#include <QFile>

namespace provka::testing {

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The last line gets a newline too: "a", "b" become the 4 bytes "a\nb\n", while an empty list
    // gives an empty file, not a blank line.
    const QByteArray bytes = lines.isEmpty() ? QByteArray() : (lines.join('\n') + '\n').toUtf8();
    return f.write(bytes) == bytes.size();
}

}  // namespace

ClientProgram::ClientProgram(const QString &home, const QString &work) : m_home(home), m_work(work)
{
    QDir().mkpath(m_home);
    QDir().mkpath(m_work);
    // Empties answers left in the folder by an earlier run.
    writeLines(workFile(QStringLiteral("answers")), {});
}

ClientProgram::~ClientProgram()
{
    // Ending comes first, or each client still running could hold the wait for its full 30 s.
    m_guard.endAll();
    for (const auto &client : m_clients)
        client->waitForFinished(30000);  // ended above: reaped here
}

QString ClientProgram::executable() { return QStringLiteral(PROVKA_PILOTED_DIR "/provka"); }

QString ClientProgram::shippedExecutable() { return QStringLiteral(SUITE_BIN_DIR "/provka"); }

QString ClientProgram::workFile(const QString &name) const { return QDir(m_work).filePath(name); }

void ClientProgram::setPilot(const QStringList &steps)
{
    // An empty list still counts as a script; a failed write leaves the clients without one.
    m_pilot = writeLines(workFile(QStringLiteral("pilot")), steps);
}

void ClientProgram::setAnswers(const QStringList &answers) { writeLines(workFile(QStringLiteral("answers")), answers); }

QStringList ClientProgram::prompts() const { return promptText().split('\n', Qt::SkipEmptyParts); }

QString ClientProgram::promptText() const { return readText(workFile(QStringLiteral("prompts.log"))); }

void ClientProgram::forgetPrompts() const { QFile::remove(workFile(QStringLiteral("prompts.log"))); }

QString ClientProgram::log() const { return readText(workFile(QStringLiteral("provka.log"))); }

QProcessEnvironment ClientProgram::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("PROVKA_HOME"), m_home);
    env.insert(QStringLiteral("SUITE_PROMPT_LOG"), workFile(QStringLiteral("prompts.log")));
    env.insert(QStringLiteral("SUITE_PROMPT_ANSWERS"), workFile(QStringLiteral("answers")));
    env.insert(QStringLiteral("SUITE_OPEN_COMMAND"), QStringLiteral("/bin/true"));
    // `base` may carry this variable itself, so without a script of ours it is taken out.
    if (m_pilot)
        env.insert(QStringLiteral("PROVKA_AUTOPILOT"), workFile(QStringLiteral("pilot")));
    else
        env.remove(QStringLiteral("PROVKA_AUTOPILOT"));
    return env;
}

QProcess *ClientProgram::start(const QStringList &args, const QProcessEnvironment &base)
{
    auto client = std::make_unique<QProcess>();
    client->setProcessEnvironment(m_guard.environment(environment(base)));
    client->setStandardErrorFile(workFile(QStringLiteral("provka.log")), QIODevice::Append);
    client->start(m_program, args);
    if (!client->waitForStarted(30000))
        return nullptr;
    m_clients.push_back(std::move(client));
    // The pointer stays ours; it survives later starts, since a growing vector moves only the
    // owners.
    return m_clients.back().get();
}

int ClientProgram::finish(QProcess *client, int ms)
{
    if (!client)
        return -1;
    if (!client->waitForFinished(ms)) {
        client->kill();
        client->waitForFinished(30000);
        return -1;
    }
    // The exit code means something only after a normal exit.
    return client->exitStatus() == QProcess::NormalExit ? client->exitCode() : -1;
}

int ClientProgram::run(const QStringList &args, const QProcessEnvironment &base, int ms)
{
    return finish(start(args, base), ms);
}

}  // namespace provka::testing
