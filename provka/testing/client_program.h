#pragma once
// The exam client as a whole program in a test: its folder (PROVKA_HOME),
// and in a work folder of the test the prompt log, the scripted answers, an
// autopilot script and the client's standard error (provka.log). Every
// client started here carries a process guard's tag and ends with the
// object at the latest, with whatever it started. The client run is the
// test build of provka (provka-piloted), which follows the autopilot; the
// installed program has none (useProgram(shippedExecutable())).
//
//   provka::testing::ClientProgram client(dir.filePath("home"), dir.path());
//   client.setPilot({"click btnEnterExam", ...});
//   client.setAnswers({"ok"});
//   const int code = client.run({launchText}, QProcessEnvironment::systemEnvironment(), 90000);
//   client.prompts()   // caption TAB text TAB answer, one a line
#include "testkit/process_guard.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace provka::testing {

class ClientProgram {
public:
    ClientProgram(const QString &home, const QString &work);
    ~ClientProgram();
    ClientProgram(const ClientProgram &) = delete;
    ClientProgram &operator=(const ClientProgram &) = delete;

    static QString executable();         // the test build of provka, with its autopilot
    static QString shippedExecutable();  // the provka that is installed
    // The program the clients started from now on run (executable() unless set).
    void useProgram(const QString &program) { m_program = program; }

    QString home() const { return m_home; }
    QString workFile(const QString &name) const;

    // The autopilot's steps; the clients started from now on follow them.
    void setPilot(const QStringList &steps);
    // Answers of the questions, in order (the negative one once they run out).
    void setAnswers(const QStringList &answers);
    // The prompt log: lines of caption TAB text TAB answer.
    QStringList prompts() const;
    QString promptText() const;
    void forgetPrompts() const;
    // The clients' standard error so far.
    QString log() const;

    // `base` with the client's folder, prompt log, answers, the autopilot
    // (once set) and an opener that opens nothing.
    QProcessEnvironment environment(const QProcessEnvironment &base) const;

    // Starts the client with `args`; null when it did not start within 30 s.
    QProcess *start(const QStringList &args, const QProcessEnvironment &base);
    // Waits up to `ms` for a started client to end: its exit code, or -1
    // when it did not end in time (then it is killed) or crashed.
    static int finish(QProcess *client, int ms);
    // start() and finish(); -1 also when it did not start.
    int run(const QStringList &args, const QProcessEnvironment &base, int ms);

    testkit::ProcessGuard &guard() { return m_guard; }

private:
    QString m_home;
    QString m_work;
    QString m_program = executable();
    bool m_pilot = false;
    std::vector<std::unique_ptr<QProcess>> m_clients;
    testkit::ProcessGuard m_guard;  // ends first: the clients are reaped after
};

}  // namespace provka::testing
