// The close question on a real X display: the wizard itself runs on its own
// Xvfb, so its windows (and the toolkit's hidden client leader) are on the
// display the running product is looked for on. Without the product there
// is no question; with it there is one, owned by the wizard, and Yes closes
// the product.
#include "testing/wizard_fixture.h"

#include "rensa/gui/rensa_application.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace rensa::testing;

namespace {

// Xvfb on a display number it picks itself; lives as long as the program,
// since the application's connection does, and no longer.
class XServer
{
public:
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        // The server goes when this test program ends, however it ends.
        m_xvfb.setChildProcessModifier([w = fds[1]] {
            ::dup2(w, 3);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        m_xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        ::close(fds[1]);
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty())
            return false;
        m_display = ":" + number;
        return true;
    }
    QByteArray display() const { return m_display; }

private:
    QProcess m_xvfb;
    QByteArray m_display;
};

XServer *s_xserver = nullptr;

class WizardOnX11 : public Wizard
{
protected:
    static void SetUpTestSuite()
    {
        if (qApp)
            return;
        s_xserver = new XServer;  // kept to the end: the application is connected to it
        if (!s_xserver->start())
            return;
        qputenv("DISPLAY", s_xserver->display());
        qputenv("QT_QPA_PLATFORM", "xcb");
        app();
        // As the program names itself.
        rensa::nameApplication();
    }

    void SetUp() override
    {
        // Xvfb comes with the install script: these tests must run, not skip.
        ASSERT_FALSE(s_xserver->display().isEmpty()) << "Xvfb could not be started";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        Wizard::SetUp();
        qputenv("DISPLAY", s_xserver->display());  // the fixture hides it from the offscreen tests
    }

    // Downloads one recorder package and stops with "开始安装" enabled.
    void readyToInstall()
    {
        const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()}};
        serve(packages, manifestXml(packages));
        open(manifestUrl());
        clickNextToQuery();
        ASSERT_TRUE(waitDownloadsDone());
        ASSERT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
        ASSERT_TRUE(shownEnabled("btnFinish"));
    }

    // A window of another process with that title, mapped on the display.
    std::unique_ptr<QProcess> startProduct(const QString &title)
    {
        auto product = std::make_unique<QProcess>();
        product->start(QStringLiteral(SUITE_BIN_DIR "/platform_x11_test_window"), {title});
        EXPECT_TRUE(product->waitForReadyRead(10000)) << "the product window did not come up";  // prints its id once mapped
        return product;
    }

    static void stop(QProcess &p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }

    const QString m_question = QStringLiteral("软件安装提示\t检测到需要更新的软件正在运行，是否立刻关闭该程序？\t");
};

TEST_F(WizardOnX11, WithoutTheProductNothingIsAsked)
{
    const struct
    {
        const char *what;
        QString titleSetting;  // empty: the title falls back to the product identifier
    } rows[] = {
        {"the product's title", kMainWindowTitle},
        {"no title set: the product identifier", QString()},
        // The updater's own windows: the wizard and the toolkit's client leader.
        {"the wizard's own title", QStringLiteral("在线升级")},
        {"the updater's application name", rensa::kApplicationName},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(record());
        QFile::remove(promptLog());
        setSetting(QStringLiteral("MainWindowTitle"), row.titleSetting);
        readyToInstall();
        // The wizard's window is really on the display while the product is looked for.
        ASSERT_TRUE(waitFor([&] { return m_wizard->windowHandle() && m_wizard->windowHandle()->isExposed(); }, 5000));
        button("btnFinish")->click();
        EXPECT_EQ(promptLogText(), QString());
        EXPECT_EQ(recordLines(), QStringList{"one "});
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
        EXPECT_EQ(label(1021), QStringLiteral("您已经成功升级到最新版本！"));
    }
}

TEST_F(WizardOnX11, TheRunningProductIsClosedOnlyWhenTheUserAgrees)
{
    const struct
    {
        const char *what;
        QString titleSetting;
        QString windowTitle;
    } rows[] = {
        {"the product's title", kMainWindowTitle, kMainWindowTitle},
        {"no title set: the product identifier", QString(), kProduct},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(record());
        QFile::remove(promptLog());
        writeFile(answersFile(), "no\nyes\n");
        suite::resetScriptedAnswers();
        setSetting(QStringLiteral("MainWindowTitle"), row.titleSetting);
        auto product = startProduct(row.windowTitle);
        readyToInstall();

        button("btnFinish")->click();  // answered No
        EXPECT_EQ(promptLogText(), m_question + QStringLiteral("no\n"));
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
        EXPECT_TRUE(shownEnabled("btnFinish"));
        EXPECT_TRUE(recordLines().isEmpty());
        EXPECT_EQ(product->state(), QProcess::Running);

        button("btnFinish")->click();  // asked again, answered Yes
        EXPECT_EQ(promptLogText(), m_question + QStringLiteral("no\n") + m_question + QStringLiteral("yes\n"));
        ASSERT_TRUE(product->state() == QProcess::NotRunning || product->waitForFinished(10000));
        EXPECT_EQ(product->exitCode(), 0);  // it was asked to close, and did
        EXPECT_EQ(recordLines(), QStringList{"one "});
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
        EXPECT_EQ(bar(1006)->pos(), 100);
        stop(*product);
    }
}

TEST_F(WizardOnX11, TheQuestionIsOwnedByTheTopmostWizard)
{
    // Real message boxes this time.
    qunsetenv("SUITE_PROMPT_ANSWERS");
    qunsetenv("SUITE_PROMPT_LOG");
    auto product = startProduct(kMainWindowTitle);
    readyToInstall();
    rensa::ownPromptsBy(m_wizard.get());

    QString text;
    QWidget *owner = nullptr;
    QWindow *transientParent = nullptr;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !text.isEmpty())
            return;
        text = box->text();
        owner = box->parentWidget();
        transientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        box->grab().save(QStringLiteral(SUITE_BIN_DIR "/../screenshots/rensa_close_question.png"));
        box->button(QMessageBox::Yes)->click();
    });
    answer.start();
    button("btnFinish")->click();
    answer.stop();
    suite::setPromptBackend({});

    EXPECT_EQ(text, QStringLiteral("检测到需要更新的软件正在运行，是否立刻关闭该程序？"));
    EXPECT_EQ(owner, m_wizard.get());
    EXPECT_EQ(transientParent, m_wizard->windowHandle());
    EXPECT_TRUE(m_wizard->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(product->state() == QProcess::NotRunning || product->waitForFinished(10000));
    EXPECT_EQ(recordLines(), QStringList{"one "});
    stop(*product);
}

}  // namespace
