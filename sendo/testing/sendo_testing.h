#pragma once
// What the uploader's tests share: an application object, the simulator
// with the course service and transfer server, private data and temporary
// folders, and small file helpers.
#include "sendo/core/course_task.h"
#include "sim/sim_server.h"
#include "testkit/private_home.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace qrres {
class ComponentLibrary;
}

namespace sendo::testing {

// The plugin as the next run of the program loads it: a copy of its own,
// initialised, so that nothing the earlier loads remember (the uploads they
// created) is known to it. Lives as long as the process.
qrres::ComponentLibrary *libraryOfANewRun();

// The process's QApplication (GUI tests) or QCoreApplication.
void ensureCoreApplication();

// The simulator and the environment pointing the program at it:
// SUITE_CA_FILE, SENDO_COURSE_SERVICE_PORT, and a private home (HOME, the
// XDG folders, the runtime folder, SUITE_TEMP_DIR and the machine settings).
class SimHarness
{
public:
    SimHarness();
    ~SimHarness();
    sim::SimServer &server() { return *m_server; }
    void scenario(const std::string &json) { m_server->loadScenarioText(json); }
    QString home() const { return m_home.path(); }
    QString file(const QString &name) const { return m_home.filePath(name); }
    // Where the transfer server keeps an upload of `remotePath`.
    QString stored(const QString &remotePath) const;
    // The course task record the simulator's default reply gives.
    CourseTaskRecord course(const QString &courseId = QStringLiteral("C20871"));

private:
    testkit::PrivateHome m_home;
    std::unique_ptr<sim::SimServer> m_server;
};

// Delivers events until `done` holds or `ms` pass.
bool waitFor(const std::function<bool()> &done, int ms = 30000);
QByteArray randomBytes(qsizetype size, quint32 seed = 1);
bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);
int closedPort();

}  // namespace sendo::testing
