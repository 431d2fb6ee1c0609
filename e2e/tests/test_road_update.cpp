// The road of one update: the browser's manifest announces a forced newer
// build, so tavlo copies the updater to the temporary folder, starts the
// copy with the product and version and ends before any window. The
// updater reads its base address and key from the user's settings, fetches
// the signed update.xml with its .sig and the signed package (both signed
// with rensa-sign), closes the browser that is still running (its question
// answered yes) and runs the package, which leaves a marker file.
#include "support/road_env.h"

#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

#include <sys/wait.h>

using namespace e2e;

namespace {

const QString kHomeTitle = QStringLiteral("学习中心");
const char kHomePage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>学习中心</title></head>
<body style="font-size:32px"><h1>学习中心</h1><p>今日课程：安全生产知识</p></body></html>)HTML";

class UpdateRoad : public Road
{
protected:
    QString marker() const { return workDir() + QStringLiteral("/installed.txt"); }

    // Runs rensa-sign; its standard output.
    QByteArray sign(const QStringList &args)
    {
        QByteArray out;
        EXPECT_EQ(runTool(QStringLiteral(SUITE_BIN_DIR "/rensa-sign"), args, &out), 0) << args.join(' ').toStdString();
        return out;
    }

    // A new key pair; the private key in a file, the public one returned.
    QString makeKeys(const QString &keyFile)
    {
        QString privateKey, publicKey;
        for (const QByteArray &line : sign({"keygen"}).split('\n')) {
            if (line.startsWith("private "))
                privateKey = QString::fromLatin1(line.mid(8).trimmed());
            else if (line.startsWith("public "))
                publicKey = QString::fromLatin1(line.mid(7).trimmed());
        }
        writeFile(keyFile, privateKey.toLatin1());
        return publicKey;
    }

    // The update site: a package that writes the marker, a manifest naming
    // it, both signed; the simulator serves the files as they are.
    QString publishUpdate()
    {
        const QString site = workDir() + QStringLiteral("/site");
        QDir().mkpath(site);
        const QString key = workDir() + QStringLiteral("/update.key");
        const QString publicKey = makeKeys(key);
        const QString package = site + QStringLiteral("/install.sh");
        writeFile(package, "#!/bin/sh\necho \"installed $*\" > \"$1\"\n");
        const QByteArray packageSign = sign({"sign", "@" + key, package}).trimmed();
        const QString manifest = site + QStringLiteral("/update.xml");
        writeFile(manifest,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RENSA version=\"1.0\">\n  <INFO>\n"
                  "    <PRODUCT>tavlo</PRODUCT>\n    <VERSION>1.09.0000.0</VERSION>\n"
                  "    <BASEURL>http://" + QByteArray::fromStdString(server().httpHostPort()) + "/pkgs</BASEURL>\n"
                  "  </INFO>\n  <UPDATES>\n    <SET from=\"1.09.0000.0\">\n"
                  "      <FILE name=\"install.sh\" size=\"" + QByteArray::number(QFileInfo(package).size()) +
                  "\" href=\"install.sh\" sign=\"" + packageSign + "\" param=\"&quot;" + marker().toUtf8() +
                  "&quot;\"/>\n    </SET>\n  </UPDATES>\n</RENSA>\n");
        sign({"manifest", "@" + key, manifest});
        EXPECT_TRUE(QFileInfo::exists(manifest + ".sig"));

        auto file = [](const QString &path) { return QJsonObject{{QStringLiteral("file"), path}}; };
        const QJsonObject files{{QStringLiteral("/update/tavlo/update.xml"), file(manifest)},
                                {QStringLiteral("/update/tavlo/update.xml.sig"), file(manifest + ".sig")},
                                {QStringLiteral("/pkgs/install.sh"), file(package)}};
        loadScenario(QJsonObject{{QStringLiteral("updater"), QJsonObject{{QStringLiteral("files"), files}}}},
                     {{QStringLiteral("/learning/home.html"), QString::fromUtf8(kHomePage)}});
        return publicKey;
    }

    static void setUserSetting(const QString &name, const QString &value)
    {
        ASSERT_TRUE(platform::RegistryStore(platform::RegistryStore::Hive::CurrentUser)
                        .setValue(QStringLiteral("Software\\Morvane\\Tavlo"), name, value));
    }

    QStringList fetchedUpdates() const
    {
        QStringList paths;
        for (const sim::RecordedCall &c : calls("updater", "GET"))
            paths << QString::fromStdString(c.args.at(0));
        return paths;
    }

    // The wizard's next/finish button (the same place on every page):
    // 12 px from the right edge, left of "取消", 25 px above the bottom.
    void pressWizardButton(const XWindow &wizard)
    {
        const QRect g = geometry(wizard);
        click(wizard, g.width() - 159, g.height() - 25);
    }

    QList<qint64> updaters(const XWindow &wizard) const
    {
        return processesOf(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(wizard.pid)));
    }
};

TEST_F(UpdateRoad, ForcedUpdateRunsTheUpdaterWhichClosesTheBrowserAndInstalls)
{
    const QString publicKey = publishUpdate();
    ASSERT_FALSE(publicKey.isEmpty());
    setUserSetting(QStringLiteral("UpdateUrl"), QStringLiteral("http://%1/update").arg(QString::fromStdString(server().httpHostPort())));
    setUserSetting(QStringLiteral("UpdatePublicKey"), publicKey);
    // No "MainWindowTitle": the updater looks for the product by its name,
    // which the browser's windows carry as their application's name.
    answerPrompts({"yes"});  // close the running browser

    // A browser the learner has open, from before the update was published.
    QProcess *running = startTavlo({academyPage(QStringLiteral("/learning/home.html"))});
    ASSERT_TRUE(waitForWindow(QStringLiteral("^") + kHomeTitle + QStringLiteral("$"), 60000)) << "the home page never showed";

    // The next start finds the forced update: it starts the updater and ends.
    setUpdateProfile(QStringLiteral("forced"));
    QProcess *forced = startTavlo({});
    ASSERT_TRUE(forced->waitForFinished(60000));
    EXPECT_EQ(forced->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(forced->exitCode(), 0);

    XWindow wizard;
    ASSERT_TRUE(waitForWindow(QStringLiteral("^在线升级$"), 30000, &wizard)) << "the updater's wizard never showed";
    const QString copy = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(wizard.pid));
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("DornaUpdate"))) << copy.toStdString();
    EXPECT_NE(QFileInfo(copy).absolutePath(), installDir()) << "the updater runs from a copy";
    const QList<QByteArray> argv = readFile(QStringLiteral("/proc/%1/cmdline").arg(wizard.pid)).split('\0');
    EXPECT_EQ(argv.mid(1, 2), (QList<QByteArray>{"/pid:Tavlo", "/vid:1.08.0000.0"}));
    screenshot(QStringLiteral("update_1_wizard"));

    // Next: the signed manifest and the package are fetched and checked.
    // (Pressed again only when a press came before the wizard could take it.)
    for (int attempt = 0; attempt < 3; ++attempt) {
        pressWizardButton(wizard);
        if (waitUntil([&] { return !fetchedUpdates().isEmpty(); }, 5000))
            break;
    }
    ASSERT_TRUE(waitUntil([&] { return fetchedUpdates().contains(QStringLiteral("/pkgs/install.sh")); }, 30000))
        << fetchedUpdates().join(' ').toStdString() << "\n" << prompts().join('\n').toStdString();
    EXPECT_EQ(fetchedUpdates().mid(0, 2), (QStringList{"/update/tavlo/update.xml", "/update/tavlo/update.xml.sig"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    screenshot(QStringLiteral("update_2_downloaded"));
    EXPECT_FALSE(QFile::exists(marker())) << "nothing runs before the learner says so";
    EXPECT_EQ(running->state(), QProcess::Running);

    // "开始安装": the running browser is asked to close, then the package runs.
    for (int attempt = 0; attempt < 3 && !QFile::exists(marker()); ++attempt) {
        pressWizardButton(wizard);
        waitUntil([&] { return QFile::exists(marker()); }, 10000);
    }
    ASSERT_TRUE(QFile::exists(marker())) << prompts().join('\n').toStdString();
    EXPECT_EQ(readFile(marker()).trimmed(), "installed " + marker().toUtf8());
    EXPECT_TRUE(prompts().contains(QStringLiteral("软件安装提示\t检测到需要更新的软件正在运行，是否立刻关闭该程序？\tyes")))
        << prompts().join('\n').toStdString();
    ASSERT_TRUE(running->waitForFinished(30000)) << "the running browser was not closed";
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(windows(QStringLiteral("^") + kHomeTitle + QStringLiteral("$")).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    screenshot(QStringLiteral("update_3_installed"));

    // "完成" ends the updater.
    ASSERT_FALSE(updaters(wizard).isEmpty());
    pressWizardButton(wizard);
    EXPECT_TRUE(waitUntil([&] { return windows(QStringLiteral("^在线升级$")).empty(); }, 15000));
    // The browser that started it has ended, so the updater is this test's
    // to reap (child subreaper): it ended with success.
    int status = -1;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(pid_t(wizard.pid), &status, WNOHANG) == pid_t(wizard.pid); }, 15000))
        << "the updater did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const QString &line : prompts())
        EXPECT_TRUE(line.startsWith(QStringLiteral("软件安装提示\t"))) << "unexpected message: " << line.toStdString();
}

}  // namespace
