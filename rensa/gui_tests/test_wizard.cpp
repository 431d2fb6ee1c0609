// The wizard driven through its pages against the simulator: the query
// outcomes, three packages downloaded and run in order, a failed check, a
// failed download, a running product closed on request and a proxy that
// wants credentials.
#include "rensa_test_support.h"

#include "common/prompt.h"
#include "platform/registry.h"
#include "rensa/core/rensa_locations.h"
#include "rensa/gui/proxy_credentials_dialog.h"
#include "rensa/gui/rensa_page.h"
#include "rensa/gui/rensa_progress_ctrl.h"
#include "rensa/gui/rensa_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace rensa::testing;

namespace {

const QString kProduct = QStringLiteral("Tavlo");
const QString kMainWindowTitle = QStringLiteral("学习浏览器 - Tavlo");

QApplication *app()
{
    static int argc = 1;
    static char name[] = "rensa_wizard_test";
    static char *argv[] = {name, nullptr};
    static QApplication *a = qApp ? static_cast<QApplication *>(qApp) : new QApplication(argc, argv);
    return a;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

struct Pkg
{
    QString href;
    QByteArray content;
    QString param;
    QString sign = QStringLiteral("good");  // "good": signed by the site; otherwise as given
    bool served = true;
};

// A script that appends its name and arguments to the record file given as
// its first argument.
QByteArray recorder(const char *name)
{
    return QByteArray("#!/bin/sh\nrec=\"$1\"; shift\necho \"") + name + " $*\" >> \"$rec\"\n";
}

class Wizard : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { app(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        QDir().mkpath(m_home.filePath(QStringLiteral("temp")));
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("SUITE_TEMP_DIR", m_home.filePath(QStringLiteral("temp")).toLocal8Bit());
        qputenv("SUITE_PROMPT_LOG", promptLog().toLocal8Bit());
        qputenv("SUITE_PROMPT_ANSWERS", answersFile().toLocal8Bit());
        writeFile(answersFile(), "");
        suite::resetScriptedAnswers();
        m_savedDisplay = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");  // no running product unless a test starts one
        for (const char *v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(v);
        m_server.start();
        setSetting(QStringLiteral("UpdatePublicKey"), QString::fromLatin1(signingKeys().publicKey));
        setSetting(QStringLiteral("MainWindowTitle"), kMainWindowTitle);
    }

    void TearDown() override
    {
        m_wizard.reset();
        if (!m_savedDisplay.isEmpty())
            qputenv("DISPLAY", m_savedDisplay);
        for (const char *v : {"XDG_CONFIG_HOME", "SUITE_TEMP_DIR", "SUITE_PROMPT_LOG", "SUITE_PROMPT_ANSWERS", "http_proxy"})
            qunsetenv(v);
    }

    void setSetting(const QString &name, const QString &value)
    {
        platform::RegistryStore store(platform::RegistryStore::Hive::CurrentUser);
        ASSERT_TRUE(store.setValue(QStringLiteral("Software\\Morvane\\") + kProduct, name, value));
    }

    QString promptLog() const { return m_home.filePath(QStringLiteral("prompts.log")); }
    QString answersFile() const { return m_home.filePath(QStringLiteral("answers.txt")); }
    QString record() const { return m_home.filePath(QStringLiteral("record.txt")); }
    QString recordParam(const QString &extra = {}) const
    {
        return QLatin1Char('"') + record() + QLatin1Char('"') + (extra.isEmpty() ? QString() : QLatin1Char(' ') + extra);
    }
    QStringList recordLines() const
    {
        return QString::fromUtf8(readFile(record())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString manifestUrl() const
    {
        return rensa::manifestAddress(QString::fromStdString(m_server.addresses().httpBase() + "/Update"), kProduct);
    }

    static QByteArray manifestXml(const std::vector<Pkg> &packages, const QByteArray &product = "tavlo",
                                  const QByteArray &from = "3.0.0")
    {
        QByteArray entries;
        for (const Pkg &p : packages) {
            const QByteArray sign = p.sign == QLatin1String("good") ? "${sign:/pkgs/" + p.href.toUtf8() + "}"
                                                                     : p.sign.toUtf8();
            entries += "      <FILE name=\"" + p.href.toUtf8() + "\" size=\"" + QByteArray::number(p.content.size()) +
                       "\" href=\"" + p.href.toUtf8() + "\"" + (p.sign.isNull() ? QByteArray() : " sign=\"" + sign + "\"") +
                       " param=\"" + p.param.toHtmlEscaped().toUtf8() + "\"/>\n";
        }
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RENSA version=\"1.0\">\n  <INFO>\n    <PRODUCT>" + product +
               "</PRODUCT>\n    <VERSION>" + from + "</VERSION>\n    <BASEURL>${httpBase}/pkgs</BASEURL>\n  </INFO>\n"
               "  <UPDATES>\n    <SET from=\"" + from + "\">\n" + entries + "    </SET>\n  </UPDATES>\n</RENSA>\n";
    }

    void serve(const std::vector<Pkg> &packages, const QByteArray &manifest)
    {
        UpdateSite site;
        site.text(QStringLiteral("/update/tavlo/update.xml"), manifest);
        for (const Pkg &p : packages)
            if (p.served)
                site.text(QStringLiteral("/pkgs/") + p.href, p.content);
        m_server.loadScenarioText(site.scenarioJson());
    }

    void open(const QString &address, const QString &installed = QStringLiteral("2.5.0"))
    {
        m_wizard = std::make_unique<CRensaWizard>(QStringLiteral("在线升级"));
        m_wizard->setUpdateInfo(kProduct, installed, address);
        m_wizard->show();
        ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageStart; }));
    }

    QPushButton *button(const char *name) const { return m_wizard->findChild<QPushButton *>(QLatin1String(name)); }
    bool shownEnabled(const char *name) const { return button(name)->isVisible() && button(name)->isEnabled(); }
    bool shownDisabled(const char *name) const { return button(name)->isVisible() && !button(name)->isEnabled(); }
    QString label(int id) const
    {
        auto *l = m_wizard->page(m_wizard->activeIndex())->findChild<QLabel *>(QStringLiteral("ctl%1").arg(id));
        return l ? l->text() : QStringLiteral("<none>");
    }
    CRensaProgressCtrl *bar(int id) const
    {
        return m_wizard->page(CRensaWizard::kPageDownload)->findChild<CRensaProgressCtrl *>(QStringLiteral("ctl%1").arg(id));
    }
    QTableWidget *list() const
    {
        return m_wizard->page(CRensaWizard::kPageDownload)->findChild<QTableWidget *>(QStringLiteral("ctl1005"));
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < list()->rowCount(); ++r)
            out << list()->item(r, c)->text();
        return out;
    }

    void clickNextToQuery()
    {
        ASSERT_TRUE(shownEnabled("btnNext"));
        EXPECT_FALSE(button("btnFinish")->isVisible());
        EXPECT_FALSE(button("btnBack")->isEnabled());
        button("btnNext")->click();
        ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageQuery);
        // Waiting for the server: no button to press.
        EXPECT_FALSE(button("btnNext")->isEnabled());
        EXPECT_FALSE(button("btnFinish")->isVisible());
        EXPECT_FALSE(button("btnBack")->isEnabled());
    }

    bool waitDownloadsDone()
    {
        return waitFor([&] {
            return m_wizard->activeIndex() == CRensaWizard::kPageComplete ||
                   (m_wizard->activeIndex() == CRensaWizard::kPageDownload && shownEnabled("btnFinish"));
        });
    }

    void save(const QString &name)
    {
        const QString dir = QStringLiteral(SUITE_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        m_wizard->grab().save(dir + QLatin1Char('/') + name);
    }

    QString promptLogText() const { return QString::fromUtf8(readFile(promptLog())); }

    QTemporaryDir m_home;
    sim::SimServer m_server;
    std::unique_ptr<CRensaWizard> m_wizard;
    QByteArray m_savedDisplay;
};

TEST_F(Wizard, QueryOutcomesEndOnTheQueryPageWithOnlyFinish)
{
    const Pkg one{QStringLiteral("one.sh"), recorder("one"), recordParam()};
    const struct
    {
        const char *what;
        QByteArray manifest;  // empty: not served
        QString address;      // empty: the product's manifest address
        QString installed;
        QString text;
    } rows[] = {
        {"up to date", manifestXml({one}, "TAVLO", "2.5.0"), {}, QStringLiteral("2.5.0"),
         QStringLiteral("您使用的已经是最新版本！")},
        {"other product", manifestXml({one}, "Provka"), {}, QStringLiteral("2.5.0"),
         QStringLiteral("服务器更新信息错误，请联系管理员...")},
        {"not XML", "<html><body>Service Unavailable", {}, QStringLiteral("2.5.0"),
         QStringLiteral("服务器更新信息错误，请联系管理员...")},
        {"manifest missing (404)", {}, {}, QStringLiteral("2.5.0"),
         QStringLiteral("连接更新服务器失败，请检查您的网络配置...")},
        {"server unreachable", manifestXml({one}), QStringLiteral("http://127.0.0.1:1/update/tavlo/update.xml"),
         QStringLiteral("2.5.0"), QStringLiteral("连接更新服务器失败，请检查您的网络配置...")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.manifest.isEmpty())
            m_server.loadScenarioText(UpdateSite().scenarioJson());
        else
            serve({one}, row.manifest);
        open(row.address.isEmpty() ? manifestUrl() : row.address, row.installed);
        clickNextToQuery();
        ASSERT_TRUE(waitFor([&] { return shownEnabled("btnFinish"); }));
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageQuery);
        EXPECT_EQ(label(1019), row.text);
        EXPECT_EQ(m_wizard->page(1)->findChild<QProgressBar *>(QStringLiteral("ctl1020"))->value(), 100);
        EXPECT_FALSE(button("btnNext")->isVisible());
        button("btnFinish")->click();
        EXPECT_FALSE(m_wizard->isVisible());
        EXPECT_EQ(m_wizard->result(), QDialog::Accepted);
        EXPECT_TRUE(recordLines().isEmpty());
    }
    // The manifest went to <download folder>/<product>_update.xml.
    EXPECT_TRUE(m_wizard->localManifestPath().endsWith(QLatin1String("/tavlo_update.xml")));
}

TEST_F(Wizard, AManifestTransferThatCannotStartEndsTheProgram)
{
    // An address longer than the downloader takes: the query page cannot
    // start its transfer and the program ends.
    open(QStringLiteral("http://127.0.0.1/") + QString(2100, QLatin1Char('u')));
    button("btnNext")->click();
    ASSERT_TRUE(waitFor([&] { return !m_wizard->isVisible(); }, 5000));
    EXPECT_EQ(m_wizard->result(), QDialog::Rejected);
    EXPECT_TRUE(m_server.calls("updater").empty());
}

TEST_F(Wizard, ThreePackagesDownloadAndRunInOrderWithTheirParams)
{
    const std::vector<Pkg> packages = {
        {QStringLiteral("one.sh"), recorder("one"), recordParam(QStringLiteral("/S"))},
        {QStringLiteral("two.sh"), recorder("two"), recordParam()},
        {QStringLiteral("three.sh"), recorder("three") + "sleep 0.2\n", recordParam(QStringLiteral("\"a b\" c"))},
    };
    serve(packages, manifestXml(packages));
    // The second transfer breaks once and is resumed; the third answers late.
    m_server.setFault("updater:/pkgs/two.sh", sim::Fault{sim::FaultKind::Cut, 20, 1});
    m_server.setFault("updater:/pkgs/three.sh", sim::Fault{sim::FaultKind::Delay, 1500, 1});
    open(manifestUrl());
    save(QStringLiteral("rensa_welcome.png"));
    clickNextToQuery();

    ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageDownload; }));
    EXPECT_EQ(column(0), (QStringList{"one.sh", "two.sh", "three.sh"}));
    EXPECT_EQ(column(1), (QStringList{QString::number(packages[0].content.size()), QString::number(packages[1].content.size()),
                                      QString::number(packages[2].content.size())}));
    EXPECT_EQ(list()->item(0, 0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(list()->item(2, 0)->data(Qt::UserRole).toInt(), 2);
    // While the third package is on its way "开始安装" is shown but cannot be pressed.
    ASSERT_TRUE(waitFor([&] { return column(2).value(2) == QStringLiteral("正在下载"); }));
    EXPECT_TRUE(shownDisabled("btnFinish"));
    EXPECT_EQ(button("btnFinish")->text(), QStringLiteral("开始安装"));
    EXPECT_EQ(column(2).mid(0, 2), (QStringList{"下载完成", "下载完成"}));
    EXPECT_EQ(bar(1004)->pos(), 66);

    ASSERT_TRUE(waitDownloadsDone());
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
    EXPECT_EQ(column(2), (QStringList{"下载完成", "下载完成", "下载完成"}));
    EXPECT_EQ(bar(1004)->pos(), 100);
    EXPECT_EQ(bar(1006)->pos(), 0);
    EXPECT_EQ(requestedRanges(m_server, "/pkgs/two.sh"), (std::vector<std::string>{"", "bytes=20-"}));
    save(QStringLiteral("rensa_download.png"));
    EXPECT_TRUE(recordLines().isEmpty());

    button("btnFinish")->click();
    EXPECT_EQ(recordLines(), (QStringList{"one /S", "two ", "three a b c"}));
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
    EXPECT_EQ(column(2), (QStringList{"安装完成", "安装完成", "安装完成"}));
    EXPECT_EQ(bar(1006)->pos(), 100);
    EXPECT_EQ(label(1021), QStringLiteral("您已经成功升级到最新版本！"));
    EXPECT_TRUE(shownEnabled("btnFinish"));
    EXPECT_EQ(button("btnFinish")->text(), QStringLiteral("完成"));
    EXPECT_TRUE(m_wizard->succeeded());
    save(QStringLiteral("rensa_complete.png"));
    // The packages stay in the download folder.
    EXPECT_TRUE(QFileInfo::exists(m_wizard->downloadFolder() + QStringLiteral("/three.sh")));
    EXPECT_TRUE(promptLogText().isEmpty());

    button("btnFinish")->click();
    EXPECT_FALSE(m_wizard->isVisible());
}

TEST_F(Wizard, AFailedCheckStopsTheInstallation)
{
    const struct
    {
        const char *what;
        QString secondSign;   // null: no "sign" attribute
        bool configuredKey;
        QStringList ran;
        QStringList statuses;
    } rows[] = {
        {"wrong signature", signatureOf("not the package"), true, {"one "}, {"安装完成", "验证失败", "下载完成"}},
        {"no signature", QString(), true, {"one "}, {"安装完成", "验证失败", "下载完成"}},
        {"no key configured", QStringLiteral("good"), false, {}, {"验证失败", "下载完成", "下载完成"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(record());
        QFile::remove(promptLog());
        setSetting(QStringLiteral("UpdatePublicKey"),
                   row.configuredKey ? QString::fromLatin1(signingKeys().publicKey) : QString());
        std::vector<Pkg> packages = {
            {QStringLiteral("one.sh"), recorder("one"), recordParam()},
            {QStringLiteral("two.sh"), recorder("two"), recordParam(), row.secondSign},
            {QStringLiteral("three.sh"), recorder("three"), recordParam()},
        };
        serve(packages, manifestXml(packages));
        open(manifestUrl());
        clickNextToQuery();
        ASSERT_TRUE(waitDownloadsDone());
        ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
        button("btnFinish")->click();
        EXPECT_EQ(recordLines(), row.ran);
        EXPECT_EQ(column(2), row.statuses);
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
        EXPECT_EQ(label(1021), QStringLiteral("更新失败，请联系管理员！"));
        EXPECT_TRUE(promptLogText().contains(QStringLiteral("验证下载完成的更新程序失败，请重新启动更新程序")));
        EXPECT_FALSE(m_wizard->succeeded());
    }
}

TEST_F(Wizard, AFailedDownloadEndsOnTheCompletionPage)
{
    const QString escapeTarget = m_home.filePath(QStringLiteral("temp/escape.sh"));
    const struct
    {
        const char *what;
        QString href;
        bool served;
    } rows[] = {
        {"package missing (404)", QStringLiteral("two.sh"), false},
        {"href leaving the folder", QStringLiteral("../escape.sh"), true},
        {"absolute href", escapeTarget, true},
        {"backslash href", QStringLiteral("..\\escape.sh"), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Pkg> packages = {
            {QStringLiteral("one.sh"), recorder("one"), recordParam()},
            {row.href, recorder("evil"), recordParam(), QStringLiteral("good"), row.served},
        };
        serve(packages, manifestXml(packages));
        m_server.clearCalls();
        open(manifestUrl());
        clickNextToQuery();
        ASSERT_TRUE(waitFor([&] { return m_wizard->activeIndex() == CRensaWizard::kPageComplete; }));
        EXPECT_EQ(label(1021), QStringLiteral("更新失败，请联系管理员！"));
        EXPECT_TRUE(shownEnabled("btnFinish"));
        EXPECT_EQ(button("btnFinish")->text(), QStringLiteral("完成"));
        EXPECT_TRUE(recordLines().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(escapeTarget));
        if (row.served) {
            // Refused before any request for it.
            EXPECT_TRUE(requestedRanges(m_server, "/pkgs/" + row.href.toStdString()).empty());
        }
    }
}

TEST_F(Wizard, ClosingWhilePackagesRunWaitsForThemAndEndsTheProgram)
{
    const std::vector<Pkg> packages = {
        {QStringLiteral("one.sh"), recorder("one") + "sleep 0.5\n", recordParam()},
        {QStringLiteral("two.sh"), recorder("two"), recordParam()},
    };
    serve(packages, manifestXml(packages));
    open(manifestUrl());
    clickNextToQuery();
    ASSERT_TRUE(waitDownloadsDone());
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
    bool cancelEnabled = true;
    bool visibleAfterClose = false;
    QTimer::singleShot(200, [&] {
        cancelEnabled = button("btnCancel")->isEnabled();
        m_wizard->close();
        button("btnCancel")->click();
        visibleAfterClose = m_wizard->isVisible();
    });
    button("btnFinish")->click();
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(visibleAfterClose);
    // Both packages ran; then the program ends with -1.
    EXPECT_EQ(recordLines(), (QStringList{"one ", "two "}));
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->exitCode(), -1);
}

// An X server with one window titled like the running product.
class RunningProduct
{
public:
    bool start(const QString &title)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_xvfb.setChildProcessModifier([w = fds[1]] { ::dup2(w, 3); });
        m_xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty())
            return false;
        m_display = ":" + number;
        qputenv("DISPLAY", m_display);
        m_window.start(QStringLiteral(SUITE_BIN_DIR "/platform_x11_test_window"), {title});
        return m_window.waitForReadyRead(10000);  // it prints its id once mapped
    }
    QProcess &window() { return m_window; }
    ~RunningProduct()
    {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished();
        }
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

private:
    QProcess m_xvfb;
    QProcess m_window;
    QByteArray m_display;
};

TEST_F(Wizard, RunningProductIsClosedOnlyWhenTheUserAgrees)
{
    RunningProduct product;
    if (!product.start(kMainWindowTitle))
        GTEST_SKIP() << "no Xvfb";
    writeFile(answersFile(), "no\nyes\n");
    const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()}};
    serve(packages, manifestXml(packages));
    open(manifestUrl());
    clickNextToQuery();
    ASSERT_TRUE(waitDownloadsDone());
    ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);

    const QString question = QStringLiteral("软件安装提示\t检测到需要更新的软件正在运行，是否立刻关闭该程序？\t");
    button("btnFinish")->click();  // answered No
    EXPECT_EQ(promptLogText(), question + QStringLiteral("no\n"));
    EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
    EXPECT_TRUE(shownEnabled("btnFinish"));
    EXPECT_TRUE(recordLines().isEmpty());
    EXPECT_EQ(product.window().state(), QProcess::Running);

    button("btnFinish")->click();  // asked again, answered Yes
    EXPECT_EQ(promptLogText(), question + QStringLiteral("no\n") + question + QStringLiteral("yes\n"));
    ASSERT_TRUE(product.window().state() == QProcess::NotRunning || product.window().waitForFinished(10000));
    EXPECT_EQ(product.window().exitCode(), 0);  // it was asked to close
    EXPECT_EQ(recordLines(), QStringList{"one "});
    EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
    EXPECT_EQ(label(1021), QStringLiteral("您已经成功升级到最新版本！"));
    EXPECT_EQ(bar(1006)->pos(), 100);
}

TEST_F(Wizard, ProxyCredentialsAreAskedForInADialog)
{
    const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()}};
    UpdateSite site;
    site.text(QStringLiteral("/update/tavlo/update.xml"), manifestXml(packages, "tavlo", "2.0.0"))
        .proxy(QStringLiteral("learner"), QStringLiteral("s3cret"));
    m_server.loadScenarioText(site.scenarioJson());
    qputenv("http_proxy", QByteArray::fromStdString(m_server.addresses().httpBase()));
    open(QStringLiteral("http://update.invalid/update/tavlo/update.xml"));
    // The dialog runs its own event loop: answer it from a timer inside that loop.
    QString title, server;
    bool answered = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = dynamic_cast<CRensaProxyDialog *>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        answered = true;
        title = dialog->windowTitle();
        server = dialog->findChild<QLabel *>(QStringLiteral("proxyServer"))->text();
        dialog->grab().save(QStringLiteral(SUITE_BIN_DIR "/../screenshots/rensa_proxy.png"));
        dialog->findChild<QLineEdit *>(QStringLiteral("proxyUser"))->setText(QStringLiteral("learner"));
        dialog->findChild<QLineEdit *>(QStringLiteral("proxyPassword"))->setText(QStringLiteral("s3cret"));
        dialog->accept();
    });
    answer.start();
    clickNextToQuery();
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(title, QStringLiteral("输入网络密码"));
    EXPECT_EQ(server, QStringLiteral("127.0.0.1:%1").arg(m_server.httpPort()));
    ASSERT_TRUE(waitFor([&] { return shownEnabled("btnFinish"); }));
    // Installed 2.5.0 is newer than the set: reached the server and read the manifest.
    EXPECT_EQ(label(1019), QStringLiteral("您使用的已经是最新版本！"));
}

}  // namespace
