#pragma once
// The exam client's surroundings in a test: its home folder, the prompt log
// and a (possibly empty) file of scripted answers, a desktop opener that
// records what it was asked to open, and exitProgram() counted instead of
// ending the test (it then throws ProgramExit). Undone on destruction.
#include "common/prompt.h"
#include "provka/core/app_exception.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace provka::testing {

inline QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

class ClientTestEnv {
public:
    explicit ClientTestEnv(const QString &folder) : m_dir(folder)
    {
        qputenv("PROVKA_HOME", folder.toLocal8Bit());
        qputenv("SUITE_PROMPT_LOG", m_dir.filePath("prompts.log").toLocal8Bit());
        qputenv("SUITE_PROMPT_ANSWERS", m_dir.filePath("answers").toLocal8Bit());
        suite::resetScriptedAnswers();
        const QString opener = m_dir.filePath("open.sh");
        QFile f(opener);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(m_dir.filePath("opened")).toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("SUITE_OPEN_COMMAND", opener.toLocal8Bit());
        setExitHandler([this] { ++exits; });
    }
    ~ClientTestEnv()
    {
        setExitHandler({});
        for (const char *v : {"PROVKA_HOME", "SUITE_PROMPT_LOG", "SUITE_PROMPT_ANSWERS", "SUITE_OPEN_COMMAND"})
            qunsetenv(v);
    }
    ClientTestEnv(const ClientTestEnv &) = delete;
    ClientTestEnv &operator=(const ClientTestEnv &) = delete;

    int exits = 0;

    QStringList prompts() const { return readLines(m_dir.filePath("prompts.log")); }
    void forgetPrompts() const { QFile::remove(m_dir.filePath("prompts.log")); }
    // The opener runs detached: waits (generously) for its first whole line.
    // Call it only where something is to be opened.
    QStringList opened() const
    {
        const QString path = m_dir.filePath("opened");
        testkit::waitUntil(
            [&] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
            },
            30000);
        return readLines(path);
    }
    void forgetOpened() const { QFile::remove(m_dir.filePath("opened")); }

private:
    QDir m_dir;
};

}  // namespace provka::testing
