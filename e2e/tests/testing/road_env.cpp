#include "testing/road_env.h"

#include "platform/registry.h"
#include "tavlo/testing/engine_test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

constexpr char kTagName[] = "E2E_ROAD_TAG";

QCoreApplication *ensureCoreApp()
{
    static int argc = 1;
    static char name[] = "e2e_road_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return app;
}

// The components manifest that names the installed browser's module: UTF-16
// with its byte-order mark, as the installer writes it.
void writeComponentsManifest(const QString &path)
{
    const QString text = QStringLiteral("[APPID]\nMODULE=Tavlo;TYPE=Tavlo\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    writeFile(path, bytes);
}

bool copyProgram(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    return QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner);
}

// The process ids whose environment holds `tag`.
QList<qint64> taggedProcesses(const QString &tag)
{
    QList<qint64> pids;
    const QByteArray needle = QByteArray(kTagName) + '=' + tag.toLatin1();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &var : environ.readAll().split('\0'))
            if (var == needle) {
                pids << pid;
                break;
            }
    }
    return pids;
}

bool isZombie(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

}  // namespace

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content, bool executable)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

void Road::SetUpTestSuite()
{
    ensureCoreApp();
    // Programs whose starter has ended (the updater after the browser) are
    // handed to this process, so a road can learn how they ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    tavlo::testing::EngineTestEnv::instance();  // home, settings, simulator, certificate database
    if (!s_x) {
        testkit::TestDesktop::Options options;
        options.screen = QSize(kScreenWidth, kScreenHeight);
        s_x = new testkit::TestDesktop(testkit::DesktopKind::BareX, options);
        if (!s_x->start()) {
            qWarning("%s", qPrintable(s_x->errorString()));
            delete s_x;
            s_x = nullptr;
        }
    }
}

void Road::TearDownTestSuite()
{
    delete s_x;
    s_x = nullptr;
}

void Road::SetUp()
{
    // Xvfb comes with scripts/install-deps.sh: the roads run, they never skip.
    ASSERT_NE(s_x, nullptr) << "Xvfb could not be started";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing";
    ASSERT_TRUE(m_install.isValid() && m_work.isValid());
    m_tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    server().clearCalls();
    writeFile(m_work.filePath(QStringLiteral("answers")), "");

    for (const char *name : {"tavlo", "sendo", "rensa"})
        ASSERT_TRUE(copyProgram(QStringLiteral(SUITE_BIN_DIR "/") + name, m_install.filePath(QLatin1String(name))))
            << name;
    writeComponentsManifest(m_install.filePath(QStringLiteral("components.manifest")));

    platform::RegistryStore machine(platform::RegistryStore::Hive::LocalMachine);
    const QString key = QStringLiteral("SOFTWARE\\Morvane\\Tavlo");
    machine.setValue(key, QStringLiteral("UpdateServer"), QStringLiteral("https://127.0.0.1:%1").arg(server().httpsPort()));
    machine.setValue(key, QStringLiteral("UpdateWebServer"), QStringLiteral("https://") + tavlo::testing::kTrustedHost);
    setUpdateProfile(QStringLiteral("update"));  // no newer build unless a road says so
}

void Road::TearDown()
{
    // Everything the road started, and whatever those started: asked
    // first, then killed.
    for (int round = 0; round < 2; ++round) {
        const QList<qint64> pids = taggedProcesses(m_tag);
        if (pids.isEmpty())
            break;
        for (qint64 pid : pids)
            ::kill(pid_t(pid), round == 0 ? SIGTERM : SIGKILL);
        waitUntil([&] {
            for (qint64 pid : taggedProcesses(m_tag))
                if (!isZombie(pid))
                    return false;
            return true;
        }, 5000);
    }
    for (auto &p : m_started)
        p->waitForFinished(5000);
    m_started.clear();
}

sim::SimServer &Road::server() { return tavlo::testing::EngineTestEnv::instance().server(); }

void Road::loadScenario(QJsonObject scenario, const QMap<QString, QString> &pages)
{
    QJsonObject learning = scenario.value(QStringLiteral("learning")).toObject();
    QJsonObject files = learning.value(QStringLiteral("files")).toObject();
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        files.insert(it.key(), QJsonObject{{QStringLiteral("text"), it.value()}});
    learning.insert(QStringLiteral("files"), files);
    scenario.insert(QStringLiteral("learning"), learning);
    server().loadScenarioText(QJsonDocument(scenario).toJson(QJsonDocument::Compact).toStdString());
}

QString Road::academyPage(const QString &path)
{
    return tavlo::testing::EngineTestEnv::https(tavlo::testing::kTrustedHost, path).toString();
}

QStringList Road::prompts() const
{
    return QString::fromUtf8(readFile(promptLog())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void Road::answerPrompts(const QStringList &answers)
{
    writeFile(m_work.filePath(QStringLiteral("answers")), (answers.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

QProcessEnvironment Road::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kTagName), m_tag);
    if (m_desktop) {
        env = m_desktop->environment(env);
    } else {
        env.insert(QStringLiteral("DISPLAY"), s_x->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    env.insert(QStringLiteral("SUITE_PROMPT_LOG"), promptLog());
    env.insert(QStringLiteral("SUITE_PROMPT_ANSWERS"), m_work.filePath(QStringLiteral("answers")));
    env.insert(QStringLiteral("SENDO_QRRES_LIBRARY"), QStringLiteral(SUITE_LIB_DIR "/libqrres.so"));
    env.insert(QStringLiteral("SENDO_COURSE_SERVICE_PORT"), QString::number(server().httpsPort()));
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

QProcess *Road::startTavlo(const QStringList &args, const QMap<QString, QString> &extraEnv)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(m_install.filePath(QStringLiteral("tavlo")),
             QStringList{tavlo::testing::EngineTestEnv::instance().resolverRules()} + args);
    EXPECT_TRUE(p->waitForStarted(10000));
    m_started.push_back(std::move(p));
    return m_started.back().get();
}

void Road::setUpdateProfile(const QString &profile)
{
    platform::RegistryStore(platform::RegistryStore::Hive::LocalMachine)
        .setValue(QStringLiteral("SOFTWARE\\Morvane\\Tavlo"), QStringLiteral("Profile"), profile);
}

int Road::runTool(const QString &program, const QStringList &args, QByteArray *out, int ms) const
{
    if (m_desktop)
        return m_desktop->run(program, args, out, ms);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), s_x->display());
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::vector<XWindow> Road::windows(const QString &pattern) const
{
    std::vector<XWindow> found;
    QByteArray out;
    runTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern}, &out, 10000);
    const QRegularExpression exact(pattern);
    for (const QByteArray &line : out.split('\n')) {
        const QString id = QString::fromLatin1(line.trimmed());
        if (id.isEmpty())
            continue;
        XWindow w;
        w.id = id;
        QByteArray text;
        runTool(QStringLiteral("xdotool"), {"getwindowname", id}, &text, 10000);
        w.title = QString::fromUtf8(text).trimmed();
        if (!exact.match(w.title).hasMatch())
            continue;  // xdotool also looks at class names
        QByteArray pid;
        if (runTool(QStringLiteral("xdotool"), {"getwindowpid", id}, &pid, 10000) == 0)
            w.pid = pid.trimmed().toLongLong();
        found.push_back(w);
    }
    return found;
}

bool Road::waitForWindow(const QString &pattern, int ms, XWindow *found) const
{
    return waitUntil([&] {
        const std::vector<XWindow> ws = windows(pattern);
        if (ws.empty())
            return false;
        if (found)
            *found = ws.front();
        return true;
    }, ms);
}

QRect Road::geometry(const XWindow &w) const
{
    QByteArray out;
    runTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", w.id}, &out);
    QRect r;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv[1].trimmed().toInt();
        if (kv[0] == "X")
            r.moveLeft(v);
        else if (kv[0] == "Y")
            r.moveTop(v);
        else if (kv[0] == "WIDTH")
            r.setWidth(v);
        else if (kv[0] == "HEIGHT")
            r.setHeight(v);
    }
    return r;
}

void Road::click(const XWindow &w, int x, int y) const
{
    EXPECT_EQ(runTool(QStringLiteral("xdotool"), {"windowraise", w.id, "mousemove", "--window", w.id, QString::number(x),
                                                  QString::number(y), "click", "1"}),
              0);
}

void Road::pressKeys(const XWindow &w, const QString &keys) const
{
    EXPECT_EQ(runTool(QStringLiteral("xdotool"), {"windowraise", w.id, "windowfocus", w.id, "key", keys}), 0);
}

namespace {

QString roadShotFile(const QString &name)
{
    const QString dir = QStringLiteral(SUITE_BIN_DIR "/../screenshots/roads");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

}  // namespace

void Road::windowScreenshot(const XWindow &w, const QString &name) const
{
    ASSERT_NE(m_desktop, nullptr);
    EXPECT_TRUE(m_desktop->windowScreenshot(w.id, roadShotFile(name))) << m_desktop->errorString().toStdString();
}

void Road::settledScreenshot(const QString &name, const XWindow *w) const
{
    const QString file = roadShotFile(name);
    auto take = [&] {
        if (w && m_desktop && m_desktop->isWayland())
            windowScreenshot(*w, name);
        else
            screenshot(name);
        return readFile(file);
    };
    QByteArray previous = take();
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray now = take();
        const bool same = !now.isEmpty() && now == previous;
        previous = now;
        return same;
    }, 20000)) << "the screen did not settle for " << name.toStdString();
}

void Road::screenshot(const QString &name) const
{
    const QString file = roadShotFile(name);
    QFile::remove(file);
    if (m_desktop) {
        runTool(QStringLiteral("xdotool"), {"mousemove", QString::number(m_desktop->screenSize().width() - 1),
                                            QString::number(m_desktop->screenSize().height() - 1)});
        EXPECT_TRUE(m_desktop->screenshot(file))
            << m_desktop->errorString().toStdString();
        return;
    }
    // The pointer out of the way, in the empty corner of the screen.
    runTool(QStringLiteral("xdotool"), {"mousemove", QString::number(kScreenWidth - 1), QString::number(kScreenHeight - 1)});
    const int rc = runTool(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-f", "x11grab", "-video_size",
                                                      QStringLiteral("%1x%2").arg(kScreenWidth).arg(kScreenHeight),
                                                      "-i", s_x->display(), "-frames:v", "1", "-y", file});
    EXPECT_EQ(rc, 0) << "screenshot " << name.toStdString();
}

QList<qint64> Road::processesOf(const QString &exe) const
{
    QList<qint64> out;
    const QString wanted = QFileInfo(exe).canonicalFilePath();
    for (qint64 pid : taggedProcesses(m_tag))
        if (!isZombie(pid) && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == wanted)
            out << pid;
    return out;
}

std::vector<sim::RecordedCall> Road::calls(const std::string &service, const std::string &command)
{
    std::vector<sim::RecordedCall> out;
    for (const sim::RecordedCall &c : server().calls(service))
        if (c.command == command)
            out.push_back(c);
    return out;
}

}  // namespace e2e
