#pragma once
// What the whole-program exam tests on desktops share: a work folder with
// the simulator, files the autopilot waits for, and where screenshots go.
#include "sim/sim_server.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace provka::testing {

class ExamWork
{
protected:
    QTemporaryDir work;
    sim::SimServer server;

    QString path(const QString &name) const { return work.filePath(name); }
    // A file the autopilot waits for before its next step.
    void touch(const QString &name) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // "<test>_<case>_<step>.png" in the build's screenshot folder.
    static QString shotFile(const QString &test, const QString &caseName, const QString &step)
    {
        const QString dir = QStringLiteral(SUITE_BIN_DIR "/../screenshots/exam");
        QDir().mkpath(dir);
        return QDir(dir).absoluteFilePath(QStringLiteral("%1_%2_%3.png").arg(test, caseName, step));
    }
};

}  // namespace provka::testing
