#include "sendo_testing.h"

#include "sendo/components/component_loader.h"
#include "sendo/core/course_service.h"
#include "sendo/core/launch.h"
#include "sim/transfer/transfer_server.h"
#include "testkit/app_object.h"
#include "testkit/waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace sendo::testing {

qrres::ComponentLibrary *libraryOfANewRun()
{
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/qrres-run-XXXXXX.so"));
    copy.setAutoRemove(true);  // the loaded copy stays mapped
    QFile plugin(qrres::ComponentLibrary::defaultPath());
    if (!copy.open() || !plugin.open(QIODevice::ReadOnly) || copy.write(plugin.readAll()) != plugin.size() || !copy.flush())
        return nullptr;
    auto *library = new qrres::ComponentLibrary;
    if (!library->load(copy.fileName()) || qrres::failed(library->initGuidModule(nullptr, 0))) {
        delete library;
        return nullptr;
    }
    return library;
}

void ensureCoreApplication() { testkit::ensureApp<QCoreApplication>("sendo_test"); }

SimHarness::SimHarness() : m_server(std::make_unique<sim::SimServer>())
{
    if (!m_home.isValid())
        qFatal("no private home: %s", qPrintable(m_home.errorString()));
    m_server->start();
    m_home.applyToThisProcess();
    ::setenv("SUITE_CA_FILE", m_server->caFile().c_str(), 1);
    ::setenv("SENDO_COURSE_SERVICE_PORT", QByteArray::number(m_server->httpsPort()).constData(), 1);
}

SimHarness::~SimHarness()
{
    m_server->stop();
}

QString SimHarness::stored(const QString &remotePath) const
{
    const auto p = sim::transfer::storedPath(m_server->stateDir(), remotePath.toStdString());
    return p ? QString::fromStdString(*p) : QString();
}

CourseTaskRecord SimHarness::course(const QString &courseId)
{
    LaunchParams launch;
    launch.host = QStringLiteral("127.0.0.1");
    launch.courseId = courseId;
    launch.token = QStringLiteral("t0k");
    CourseTaskRecord record;
    course_service::queryTask(launch, &record);
    return record;
}

bool waitFor(const std::function<bool()> &done, int ms) { return testkit::pumpUntil(done, ms); }

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(gen.generate() & 0xff);
    return out;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace sendo::testing
