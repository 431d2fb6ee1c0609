#pragma once
// Ends every process a test started, and whatever those started in turn
// (a browser's engine processes, a program started by another, a package
// run by the updater): each carries the guard's tag in its environment,
// and children inherit it. endAll() asks them (SIGTERM), then kills what
// is left; the destructor calls it.
//
//   testkit::ProcessGuard guard;
//   QProcess *p = guard.start(program, args, guard.environment(env));
//   ...
//   guard.processesOf(program)   // the tagged processes running it
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace testkit {

class ProcessGuard
{
public:
    ProcessGuard();
    ~ProcessGuard();  // endAll()
    ProcessGuard(const ProcessGuard &) = delete;
    ProcessGuard &operator=(const ProcessGuard &) = delete;

    // `base` with the guard's tag in it.
    QProcessEnvironment environment(const QProcessEnvironment &base) const;
    // Starts `program` with `env` (tagged here if it is not yet) and keeps
    // it; standard error goes to the test's. Null when it could not start
    // within `ms`.
    QProcess *start(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                    int ms = 30000);

    // Live (not zombie) tagged processes, this one excepted.
    QList<qint64> processes() const;
    // Those whose executable is `exe`.
    QList<qint64> processesOf(const QString &exe) const;
    // Asks every tagged process to end, waits up to `graceMs` for them,
    // kills what is left, and reaps the processes started here.
    void endAll(int graceMs = 5000);

    // Orphans of the test's processes are handed to this process (so a test
    // can learn how a program started by another ended, and end it).
    static void becomeSubreaper();

private:
    QString m_tag;
    std::vector<std::unique_ptr<QProcess>> m_started;
};

}  // namespace testkit
