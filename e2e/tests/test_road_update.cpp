// The road of one update, on the desktops learners use: a window manager's
// X11 session (xfwm4, the browser on X11) and GNOME's Wayland session
// (mutter, the browser a native Wayland client, as Qt chooses there).
//
// The browser's manifest announces a forced newer build, so tavlo copies
// the updater to the temporary folder, starts the copy with the product and
// version and ends before any window. The updater reads its base address
// and key from the user's settings, fetches the signed update.xml with its
// .sig and the signed package (both signed with rensa-sign), asks to close
// the browser that is still running (its question answered yes), closes it
// through the browser's own channel, waits for it to end and only then runs
// the package, which notes whether a browser was still running. A browser
// that does not end (stopped) is not installed over: the learner is told,
// and the next try, once it can end, installs.
//
// No Wayland client can press another program's buttons, so the wizard the
// road presses runs on X11 (Xwayland under mutter): the forced start that
// launches it is told so.
#include "testing/road_env.h"

#include "platform/registry.h"
#include "testkit/listen_queue.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>

using namespace e2e;

namespace {

const QString kHomeTitle = QStringLiteral("学习中心");
const char kHomePage[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>学习中心</title></head>
<body style="font-size:32px"><h1>学习中心</h1><p>今日课程：安全生产知识</p></body></html>)HTML";
const QString kQuestion = QStringLiteral("软件安装提示\t检测到需要更新的软件正在运行，是否立刻关闭该程序？\tyes");
const QString kStillRunning = QStringLiteral("软件安装提示\t需要更新的软件仍在运行，无法安装更新。请关闭该程序后，再点击“开始安装”。\t");

struct DesktopCase
{
    testkit::DesktopKind kind;
    const char *name;
    const char *browserPlatform;  // the Qt platform plugin the browser must be on
};

class UpdateRoad : public Road, public ::testing::WithParamInterface<DesktopCase>
{
protected:
    void SetUp() override
    {
        Road::SetUp();
        m_desk = std::make_unique<testkit::TestDesktop>(GetParam().kind);
        ASSERT_TRUE(m_desk->start()) << m_desk->errorString().toStdString();
        useDesktop(m_desk.get());
    }
    void TearDown() override
    {
        // A stopped browser is let go on, so that it can be ended.
        for (qint64 pid : processesOf(installDir() + QStringLiteral("/tavlo")))
            ::kill(pid_t(pid), SIGCONT);
        Road::TearDown();
    }

    QString marker() const { return workDir() + QStringLiteral("/installed.txt"); }
    QString shot(const QString &step) const { return QStringLiteral("update_%1_%2").arg(GetParam().name, step); }

    QByteArray sign(const QStringList &args)
    {
        QByteArray out;
        EXPECT_EQ(desktop().run(QStringLiteral(SUITE_BIN_DIR "/rensa-sign"), args, &out), 0) << args.join(' ').toStdString();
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

    // The update site: a package that notes its arguments and how many
    // browsers of this road's installation still run, a manifest naming
    // it, both signed; the simulator serves the files as they are. The
    // updater is pointed at it and trusts its key.
    void publishUpdate()
    {
        const QString site = workDir() + QStringLiteral("/site");
        QDir().mkpath(site);
        const QString key = workDir() + QStringLiteral("/update.key");
        const QString publicKey = makeKeys(key);
        ASSERT_FALSE(publicKey.isEmpty());
        const QString package = site + QStringLiteral("/install.sh");
        writeFile(package, "#!/bin/sh\nrunning=0\nfor p in /proc/[0-9]*; do\n"
                           "  [ \"$(readlink \"$p/exe\" 2>/dev/null)\" = \"" + installDir().toUtf8() + "/tavlo\" ] && "
                           "running=$((running + 1))\ndone\necho \"installed $* browsers=$running\" > \"$1\"\n");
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
        ASSERT_TRUE(QFileInfo::exists(manifest + ".sig"));

        auto file = [](const QString &path) { return QJsonObject{{QStringLiteral("file"), path}}; };
        const QJsonObject files{{QStringLiteral("/update/tavlo/update.xml"), file(manifest)},
                                {QStringLiteral("/update/tavlo/update.xml.sig"), file(manifest + ".sig")},
                                {QStringLiteral("/pkgs/install.sh"), file(package)}};
        loadScenario(QJsonObject{{QStringLiteral("updater"), QJsonObject{{QStringLiteral("files"), files}}}},
                     {{QStringLiteral("/learning/home.html"), QString::fromUtf8(kHomePage)}});
        setUserSetting(QStringLiteral("UpdateUrl"),
                       QStringLiteral("http://%1/update").arg(QString::fromStdString(server().httpHostPort())));
        setUserSetting(QStringLiteral("UpdatePublicKey"), publicKey);
    }

    static void setUserSetting(const QString &name, const QString &value)
    {
        ASSERT_TRUE(platform::RegistryStore(platform::RegistryStore::Hive::CurrentUser)
                        .setValue(QStringLiteral("Software\\Morvane\\Tavlo"), name, value));
    }

    QStringList fetched(const std::string &service) const
    {
        QStringList paths;
        for (const sim::RecordedCall &c : calls(service, "GET"))
            paths << QString::fromStdString(c.args.at(0));
        return paths;
    }

    // The browser the learner has open, as the desktop's Qt chooses, once
    // its window shows the home page and it listens on its channel.
    QProcess *startBrowser()
    {
        QProcess *browser = startTavlo({academyPage(QStringLiteral("/learning/home.html"))});
        const QString channel = m_desk->runtimeDir() + QStringLiteral("/tavlo.channel/%1").arg(browser->processId());
        EXPECT_TRUE(waitUntil([&] {
            return QFileInfo::exists(channel) && fetched("learning").contains(QStringLiteral("/learning/home.html"));
        }, 90000)) << "the browser never showed the home page";
        // On the platform the desktop gives it.
        const QByteArray maps = readFile(QStringLiteral("/proc/%1/maps").arg(browser->processId()));
        EXPECT_TRUE(maps.contains(GetParam().browserPlatform)) << "the browser is not on " << GetParam().browserPlatform;
        if (!m_desk->isWayland()) {
            EXPECT_TRUE(input().waitForWindow(QStringLiteral("^") + kHomeTitle + QStringLiteral("$"), 30000));
        } else {
            EXPECT_TRUE(input().windows(QStringLiteral("^") + kHomeTitle + QStringLiteral("$")).empty())
                << "a native Wayland window is no X11 window";
        }
        return browser;
    }

    // The next start finds the forced update: it starts the updater and
    // ends. The wizard, once shown.
    XWindow startForcedUpdate()
    {
        setUpdateProfile(QStringLiteral("forced"));
        QProcess *forced = startTavlo({}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        EXPECT_TRUE(forced->waitForFinished(60000));
        EXPECT_EQ(forced->exitCode(), 0);
        XWindow wizard;
        EXPECT_TRUE(input().waitForWindow(QStringLiteral("^在线升级$"), 30000, &wizard)) << "the updater's wizard never showed";
        const QString copy = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(wizard.pid));
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("DornaUpdate"))) << copy.toStdString();
        EXPECT_NE(QFileInfo(copy).absolutePath(), installDir()) << "the updater runs from a copy";
        const QList<QByteArray> argv = readFile(QStringLiteral("/proc/%1/cmdline").arg(wizard.pid)).split('\0');
        EXPECT_EQ(argv.mid(1, 2), (QList<QByteArray>{"/pid:Tavlo", "/vid:1.08.0000.0"}));
        return wizard;
    }

    // The wizard's next/finish button (the same place on every page):
    // 12 px from the right edge, left of "取消", 25 px above the bottom.
    void pressWizardButton(const XWindow &wizard)
    {
        const QRect g = input().geometry(wizard);
        EXPECT_TRUE(input().click(wizard, g.width() - 159, g.height() - 25));
    }

    // Next: the signed manifest and the package are fetched and checked.
    // (Pressed again only when a press came before the wizard could take it.)
    void downloadAll(const XWindow &wizard)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            pressWizardButton(wizard);
            if (waitUntil([&] { return !fetched("updater").isEmpty(); }, 5000))
                break;
        }
        ASSERT_TRUE(waitUntil([&] { return fetched("updater").contains(QStringLiteral("/pkgs/install.sh")); }, 30000))
            << fetched("updater").join(' ').toStdString() << "\n" << prompts().join('\n').toStdString();
        EXPECT_EQ(fetched("updater").mid(0, 2), (QStringList{"/update/tavlo/update.xml", "/update/tavlo/update.xml.sig"}));
    }

    // "开始安装", pressed until the updater takes it: it asks its question.
    void pressInstall(const XWindow &wizard, int questionsBefore)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            pressWizardButton(wizard);
            if (waitUntil([&] { return prompts().count(kQuestion) > questionsBefore; }, 5000))
                return;
        }
        ADD_FAILURE() << "the updater asked nothing:\n" << prompts().join('\n').toStdString();
    }

    std::unique_ptr<testkit::TestDesktop> m_desk;
};

TEST_P(UpdateRoad, TheBrowserEndsBeforeThePackageRuns)
{
    publishUpdate();
    answerPrompts({"yes"});  // close the running browser
    QProcess *browser = startBrowser();
    const XWindow wizard = startForcedUpdate();
    settledScreenshot(shot(QStringLiteral("1_wizard")), &wizard);
    downloadAll(wizard);
    settledScreenshot(shot(QStringLiteral("2_downloaded")), &wizard);
    EXPECT_FALSE(QFile::exists(marker())) << "nothing runs before the learner says so";
    EXPECT_EQ(browser->state(), QProcess::Running);

    pressInstall(wizard, 0);
    // The package writes its line after creating the file: wait for the line.
    ASSERT_TRUE(waitUntil([&] { return readFile(marker()).endsWith('\n'); }, 60000)) << prompts().join('\n').toStdString();
    // The browser had ended when the package ran.
    EXPECT_EQ(readFile(marker()).trimmed(), "installed " + marker().toUtf8() + " browsers=0");
    EXPECT_EQ(prompts(), QStringList{kQuestion});
    ASSERT_TRUE(browser->waitForFinished(30000));
    EXPECT_EQ(browser->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser->exitCode(), 0);
    settledScreenshot(shot(QStringLiteral("3_installed")), &wizard);

    // "完成" ends the updater, with success (it is this test's to reap:
    // the browser that started it has ended).
    pressWizardButton(wizard);
    int status = -1;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(pid_t(wizard.pid), &status, WNOHANG) == pid_t(wizard.pid); }, 30000))
        << "the updater did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_P(UpdateRoad, ABrowserThatDoesNotEndIsNotInstalledOver)
{
    publishUpdate();
    setUserSetting(QStringLiteral("CloseWaitSeconds"), QStringLiteral("5"));
    answerPrompts({"yes", "yes"});
    QProcess *browser = startBrowser();
    const XWindow wizard = startForcedUpdate();
    downloadAll(wizard);

    // The browser cannot end: stopped. Its channel's queue of connections
    // is then filled beyond what it holds, as the updater's probes and close
    // requests of earlier tries would fill it: a full queue is still a
    // running browser (on Wayland its window cannot be looked up at all).
    ASSERT_EQ(::kill(pid_t(browser->processId()), SIGSTOP), 0);
    const QString channel =
        m_desk->runtimeDir() + QStringLiteral("/tavlo.channel/") + QString::number(browser->processId());
    ASSERT_TRUE(QFileInfo::exists(channel)) << channel.toStdString();
    testkit::FilledQueue queue(channel);
    ASSERT_TRUE(queue.full()) << "the channel's queue never filled (" << queue.queued() << " queued)";
    pressInstall(wizard, 0);
    ASSERT_TRUE(waitUntil([&] { return prompts().size() == 2; }, 60000)) << prompts().join('\n').toStdString();
    EXPECT_TRUE(prompts().at(1).startsWith(kStillRunning)) << prompts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(marker())) << "installed over a running browser";
    EXPECT_EQ(browser->state(), QProcess::Running);
    EXPECT_FALSE(input().windows(QStringLiteral("^在线升级$")).empty()) << "the wizard stays for another try";
    settledScreenshot(shot(QStringLiteral("refused")), &wizard);

    // Once the browser can end, the next try installs.
    queue.release();
    ASSERT_EQ(::kill(pid_t(browser->processId()), SIGCONT), 0);
    pressInstall(wizard, 1);
    // The package writes its line after creating the file: wait for the line.
    ASSERT_TRUE(waitUntil([&] { return readFile(marker()).endsWith('\n'); }, 60000)) << prompts().join('\n').toStdString();
    EXPECT_EQ(readFile(marker()).trimmed(), "installed " + marker().toUtf8() + " browsers=0");
    EXPECT_TRUE(browser->waitForFinished(30000));
}

INSTANTIATE_TEST_SUITE_P(Desktops, UpdateRoad,
                         ::testing::Values(DesktopCase{testkit::DesktopKind::Xfwm, "xfwm4", "libqxcb"},
                                           DesktopCase{testkit::DesktopKind::Mutter, "mutter", "libqwayland"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
