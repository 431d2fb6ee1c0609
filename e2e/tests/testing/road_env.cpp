/*
 * Builds the surroundings of an end-to-end test and gives it the means to start the browser and
 * watch what happens. The suite set-up must come first, since it makes the application object, the
 * simulator and the X server that later calls lean on; each test then gets fresh program copies,
 * registry settings and an emptied call record. Child processes are steered through environment
 * variables, and they report back through files in the work folder and calls recorded by the
 * simulator. The X server and the simulator are shared between tests, while the folders and the
 * process guard belong to one test.
 */
#include "testing/road_env.h"

#include "platform/registry.h"
#include "tavlo/testing/engine_test_env.h"
#include "testkit/app_object.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <unistd.h>

namespace e2e {

namespace {

// The components manifest that names the installed browser's module: UTF-16
// with its byte-order mark, as the installer writes it.
void writeComponentsManifest(const QString &path)
{
    const QString text = QStringLiteral("[APPID]\nMODULE=Tavlo;TYPE=Tavlo\n");
    // The length is given because these are raw bytes, not text. FF FE announces little-endian
    // order, which the units appended next have on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    // size() counts 16-bit units, so the byte count is twice that: 10 characters take 20 bytes.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    writeFile(path, bytes);
}

bool copyProgram(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so a file left at the target would make the copy fail.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    return QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner);
}

}  // namespace

// A file that can't be opened reads as empty, so callers can't tell a missing file from an empty
// one. prompts() relies on this before anything has been logged.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content, bool executable)
{
    QFile f(path);
    // A failed ASSERT leaves only this function: the test is marked as failed, but the caller runs
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

void Road::SetUpTestSuite()
{
    testkit::ensureApp<QCoreApplication>("e2e_road_test");
    // Programs whose starter has ended (the updater after the browser) are
    // handed to this process, so a road can learn how they ended.
    testkit::ProcessGuard::becomeSubreaper();
    tavlo::testing::EngineTestEnv::instance();  // home, settings, simulator, certificate database
    // A failed start leaves the pointer null, and SetUp() turns that into a test failure. Calls to
    // desktop() or environment() without a chosen desktop need it set.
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
    // Reset so that the next suite's set-up starts a new server instead of using the deleted one.
    s_x = nullptr;
}

void Road::SetUp()
{
    // Xvfb comes with scripts/install-deps.sh: the roads run, they never skip.
    ASSERT_NE(s_x, nullptr) << "Xvfb could not be started";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is missing";
    ASSERT_TRUE(m_install.isValid() && m_work.isValid());
    // The simulator outlives a single test, so calls from an earlier one would upset tests that
    // count them exactly.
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
    // first, then killed (before a desktop the road chose ends).
    m_guard.endAll();
}

sim::SimServer &Road::server() { return tavlo::testing::EngineTestEnv::instance().server(); }

// Pages are merged into the scenario's own files; a page with the same path replaces the
// scenario's entry.
void Road::loadScenario(QJsonObject scenario, const QMap<QString, QString> &pages)
{
    QJsonObject learning = scenario.value(QStringLiteral("learning")).toObject();
    QJsonObject files = learning.value(QStringLiteral("files")).toObject();
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        files.insert(it.key(), QJsonObject{{QStringLiteral("text"), it.value()}});
    // value() and toObject() gave copies, so the changed objects have to be put back from the
    // inside out.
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
    // One answer per line, each ended by a newline: "ok" and "yes" become "ok\nyes\n". The
    // previous answers are overwritten, not added to.
    writeFile(m_work.filePath(QStringLiteral("answers")), (answers.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

QProcessEnvironment Road::environment() const
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // The guard adds its tag on top of the desktop's variables. A process started without this
    // environment would not be found by tag.
    QProcessEnvironment env = m_guard.environment(m_desktop ? m_desktop->environment(system)
                                                            : s_x->environment(system, testkit::QtPlatform::Xcb));
    env.insert(QStringLiteral("SUITE_PROMPT_LOG"), promptLog());
    env.insert(QStringLiteral("SUITE_PROMPT_ANSWERS"), m_work.filePath(QStringLiteral("answers")));
    env.insert(QStringLiteral("SENDO_QRRES_LIBRARY"), QStringLiteral(SUITE_LIB_DIR "/libqrres.so"));
    env.insert(QStringLiteral("SENDO_COURSE_SERVICE_PORT"), QString::number(server().httpsPort()));
    // Chromium refuses to run as root with its sandbox on, so the engine would not start there, as
    // in many containers.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

QProcess *Road::startTavlo(const QStringList &args, const QMap<QString, QString> &extraEnv)
{
    QProcessEnvironment env = environment();
    // Inserted last, so a test's own values win over the common ones.
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess *p = m_guard.start(m_install.filePath(QStringLiteral("tavlo")),
                                QStringList{tavlo::testing::EngineTestEnv::instance().resolverRules()} + args, env);
    // EXPECT does not stop the test, so the caller can still receive null.
    EXPECT_NE(p, nullptr) << "tavlo did not start";
    return p;
}

void Road::setUpdateProfile(const QString &profile)
{
    platform::RegistryStore(platform::RegistryStore::Hive::LocalMachine)
        .setValue(QStringLiteral("SOFTWARE\\Morvane\\Tavlo"), QStringLiteral("Profile"), profile);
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
    EXPECT_TRUE(desktop().windowScreenshot(w.id, roadShotFile(name))) << desktop().errorString().toStdString();
}

// Takes pictures until two in a row have identical file bytes. With pictures A, B, B it ends at
// the third, and the file then holds the settled screen. The window is used only on Wayland;
// elsewhere the whole screen is taken.
void Road::settledScreenshot(const QString &name, const XWindow *w) const
{
    const QString file = roadShotFile(name);
    auto take = [&] {
        if (w && desktop().isWayland())
            windowScreenshot(*w, name);
        else
            screenshot(name);
        return readFile(file);
    };
    QByteArray previous = take();
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray now = take();
        // An unreadable picture comes back empty, and two empty ones must not pass as a settled
        // screen.
        const bool same = !now.isEmpty() && now == previous;
        // Updated on every try, so each picture is compared with the one just before it, not with
        // the first.
        previous = now;
        return same;
    }, 20000)) << "the screen did not settle for " << name.toStdString();
}

void Road::screenshot(const QString &name) const
{
    const QString file = roadShotFile(name);
    input().parkPointer();  // out of the picture, in the screen's empty corner
    EXPECT_TRUE(desktop().screenshot(file)) << name.toStdString() << ": " << desktop().errorString().toStdString();
}

// Returns copies in the order the simulator lists them, so tests can index them. Commands are
// compared as whole strings, and no match gives an empty vector.
std::vector<sim::RecordedCall> Road::calls(const std::string &service, const std::string &command)
{
    std::vector<sim::RecordedCall> out;
    for (const sim::RecordedCall &c : server().calls(service))
        if (c.command == command)
            out.push_back(c);
    return out;
}

}  // namespace e2e
