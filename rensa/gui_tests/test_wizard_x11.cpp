// The close question on a real X display: the wizard itself runs on the test
// kit's bare X server, so its windows (and the toolkit's hidden client leader) are on the
// display the running product is looked for on. Without the product there
// is no question; with it there is one, owned by the wizard, and Yes closes
// the product.
#include "testing/wizard_fixture.h"

#include "rensa/gui/rensa_application.h"
#include "testkit/process_guard.h"
#include "testkit/test_desktop.h"

#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWindow>

using namespace rensa::testing;

namespace {

// The display lives as long as the application, which is connected to it.
testkit::TestDesktop *s_desktop = nullptr;

class WizardOnX11 : public Wizard
{
protected:
    static void SetUpTestSuite()
    {
        if (qApp)
            return;
        testkit::TestDesktop::Options options;
        options.screen = QSize(800, 600);
        s_desktop = new testkit::TestDesktop(testkit::DesktopKind::BareX, options);
        if (!s_desktop->start()) {
            ADD_FAILURE() << s_desktop->errorString().toStdString();
            delete s_desktop;
            s_desktop = nullptr;
            return;
        }
        qputenv("DISPLAY", s_desktop->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        app();
        // As the program names itself.
        rensa::nameApplication();
    }
    static void TearDownTestSuite()
    {
        // The application's connection first, then its server.
        delete qApp;
        delete s_desktop;
        s_desktop = nullptr;
    }

    void SetUp() override
    {
        // Xvfb comes with the install script: these tests must run, not skip.
        ASSERT_NE(s_desktop, nullptr) << "Xvfb could not be started";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        Wizard::SetUp();
        qputenv("DISPLAY", s_desktop->display().toLocal8Bit());  // the fixture hides it from the offscreen tests
    }

    // Downloads one recorder package and stops with "开始安装" enabled.
    void readyToInstall()
    {
        const std::vector<Pkg> packages = {{QStringLiteral("one.sh"), recorder("one"), recordParam()}};
        ASSERT_NO_FATAL_FAILURE(downloadAll(packages));
        ASSERT_TRUE(shownEnabled("btnFinish"));
    }

    // A window of another process with that title, mapped on the display;
    // ended with the test (or the guard's endAll()).
    QProcess *startProduct(const QString &title)
    {
        QProcess *product = m_products.start(QStringLiteral(SUITE_BIN_DIR "/platform_x11_test_window"), {title},
                                             QProcessEnvironment::systemEnvironment());
        EXPECT_NE(product, nullptr) << "the product did not start";
        if (product) {  // prints its id once mapped
            EXPECT_TRUE(product->waitForReadyRead(30000)) << "the product window did not come up";
        }
        return product;
    }

    testkit::ProcessGuard m_products;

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
        ASSERT_NO_FATAL_FAILURE(readyToInstall());
        // The wizard's window is really on the display while the product is looked for.
        ASSERT_TRUE(waitFor([&] { return m_wizard->windowHandle() && m_wizard->windowHandle()->isExposed(); }, 30000));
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
        QProcess *product = startProduct(row.windowTitle);
        ASSERT_NE(product, nullptr);
        ASSERT_NO_FATAL_FAILURE(readyToInstall());

        button("btnFinish")->click();  // answered No
        EXPECT_EQ(promptLogText(), m_question + QStringLiteral("no\n"));
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageDownload);
        EXPECT_TRUE(shownEnabled("btnFinish"));
        EXPECT_TRUE(recordLines().isEmpty());
        EXPECT_EQ(product->state(), QProcess::Running);

        button("btnFinish")->click();  // asked again, answered Yes
        EXPECT_EQ(promptLogText(), m_question + QStringLiteral("no\n") + m_question + QStringLiteral("yes\n"));
        ASSERT_TRUE(product->state() == QProcess::NotRunning || product->waitForFinished(30000));
        EXPECT_EQ(product->exitCode(), 0);  // it was asked to close, and did
        EXPECT_EQ(recordLines(), QStringList{"one "});
        EXPECT_EQ(m_wizard->activeIndex(), CRensaWizard::kPageComplete);
        EXPECT_EQ(bar(1006)->pos(), 100);
        m_products.endAll();
    }
}

TEST_F(WizardOnX11, TheQuestionIsOwnedByTheTopmostWizard)
{
    // Real message boxes this time.
    qunsetenv("SUITE_PROMPT_ANSWERS");
    qunsetenv("SUITE_PROMPT_LOG");
    QProcess *product = startProduct(kMainWindowTitle);
    ASSERT_NE(product, nullptr);
    ASSERT_NO_FATAL_FAILURE(readyToInstall());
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
    ASSERT_TRUE(product->state() == QProcess::NotRunning || product->waitForFinished(30000));
    EXPECT_EQ(recordLines(), QStringList{"one "});
}

}  // namespace
