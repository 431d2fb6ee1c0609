// The main window taking the last run's unfinished uploads back: after
// "暂停" and "退出", and after the uploader was killed in the middle of an
// upload and the machine restarted; a damaged task file is told.
#include "common/prompt.h"
#include "sendo/components/component_loader.h"
#include "sendo/core/sendo_paths.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/gui/sendo_dialog.h"
#include "sendo/gui/sendo_task_dialog.h"
#include "sendo_testing.h"
#include "testing/gui_app.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include <signal.h>

namespace {

using namespace sendo::testing;

// Set for the child process of KilledInTheMiddleAndStartedAfterARestart.
constexpr const char *kChildFile = "SENDO_RESTORE_CHILD_FILE";

class RestoreWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_library = startWindowTests("sendo_restore_window_test");
        ASSERT_NE(s_library, nullptr);
    }

    void SetUp() override
    {
        // The child runs against its parent's simulator and folders.
        if (!qEnvironmentVariableIsSet(kChildFile))
            m_sim = std::make_unique<SimHarness>();
        suite::setPromptBackend([this](const suite::PromptRequest &r) {
            m_prompts << r.caption + "|" + r.text;
            return scriptedAnswer(r, m_answers);
        });
        CSendoTaskDialog::setPickers([this](QWidget *, const QString &, const QStringList &) { return m_pick; },
                                     [](QWidget *, const QString &) { return QString(); });
    }
    void TearDown() override
    {
        m_window.reset();
        suite::setPromptBackend({});
        if (m_child) {
            m_child->kill();
            m_child->waitForFinished(10000);
        }
        m_sim.reset();
    }

    void openWindow(int kbPerSecond = 99999999)
    {
        m_window = std::make_unique<CSendoDialog>(s_library);
        sendo::SendoSettings s = m_window->queue().settings();
        s.maxSpeed = kbPerSecond;
        m_window->queue().setSettings(s);
        m_window->show();
        QApplication::processEvents();
    }
    QPushButton *button(const char *name) const { return m_window->findChild<QPushButton *>(QLatin1String(name)); }
    QTreeWidget *list() const { return m_window->taskList(); }
    QTreeWidgetItem *row() const { return list()->topLevelItem(0); }
    QString state() const { return row() ? row()->text(CSendoDialog::ColState) : QString(); }
    // What the transfer server holds of the one upload under way.
    qint64 held() const
    {
        QDirIterator it(QString::fromStdString(m_sim->server().stateDir()) + "/transfer-parts", QDir::Files);
        return it.hasNext() ? QFileInfo(it.next()).size() : qint64(0);
    }
    qint64 sent() const
    {
        const auto &tasks = m_window->queue().tasks();
        return tasks.empty() ? 0 : tasks.front()->entries[0].transferred;
    }

    // A launch of the course page for `file`, the course dialog answered.
    void uploadFile(const QString &file)
    {
        m_pick = file;
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CSendoTaskDialog *>(QApplication::activeModalWidget());
            if (!d || std::exchange(seen, true))
                return;
            d->findChild<QPushButton *>("btnFile")->click();
            d->findChild<QPushButton *>("btnUpload")->click();
        });
        poll.start();
        m_window->handleLaunch("duvi://127.0.0.1/upload?cid=C20871&ntoken=t0k");
    }
    // The window of the next start: the row back paused, then "开始" until
    // the upload is complete.
    void startAgainAndFinish()
    {
        openWindow();
        ASSERT_EQ(list()->topLevelItemCount(), 1);
        EXPECT_EQ(state(), QStringLiteral("暂停"));
        EXPECT_EQ(row()->text(CSendoDialog::ColCourse), QStringLiteral("测试课程"));
        EXPECT_EQ(row()->text(CSendoDialog::ColRemotePath), "files/C208/lesson.mp4");
        list()->setCurrentItem(row());
        ASSERT_TRUE(button("btnStart")->isEnabled());
        EXPECT_FALSE(button("btnPause")->isEnabled());
        button("btnStart")->click();
        ASSERT_TRUE(waitFor([&] { return state() == QStringLiteral("完成"); }, 60000)) << state().toStdString();
    }
    // The transfer server's calls since `from`: one upload only, and the
    // first PATCH of the new start went on from what the server held.
    void expectResumedFrom(size_t from, qint64 atLeast)
    {
        const auto all = m_sim->server().calls("transfer");
        int posts = 0;
        for (const auto &c : all)
            posts += c.command == "POST" ? 1 : 0;
        EXPECT_EQ(posts, 1);
        for (size_t i = from; i < all.size(); ++i) {
            // The earlier run's PATCH, cut by the pause or the kill, is
            // recorded when the server notices the end of its connection,
            // which on a busy machine can be after the new start.
            if (all[i].command != "PATCH" || all[i].args.at(3) == "broken")
                continue;
            EXPECT_GE(std::stoll(all[i].args[1]), atLeast);
            return;
        }
        ADD_FAILURE() << "no PATCH after the new start";
    }

    static qrres::ComponentLibrary *s_library;
    std::unique_ptr<SimHarness> m_sim;
    std::unique_ptr<CSendoDialog> m_window;
    std::unique_ptr<QProcess> m_child;
    QStringList m_prompts;
    std::deque<suite::PromptAnswer> m_answers;
    QString m_pick;
};
qrres::ComponentLibrary *RestoreWindow::s_library = nullptr;

TEST_F(RestoreWindow, PausedExitedAndStartedAgain)
{
    const QByteArray content = randomBytes(1024 * 1024 + 3, 101);
    ASSERT_TRUE(writeFile(m_sim->file("src/lesson.mp4"), content));
    openWindow(64);
    uploadFile(m_sim->file("src/lesson.mp4"));
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    ASSERT_TRUE(waitFor([&] { return sent() >= 200 * 1024; }, 30000));
    list()->setCurrentItem(row());
    button("btnPause")->click();
    ASSERT_EQ(state(), QStringLiteral("暂停"));
    m_answers.push_back(suite::PromptAnswer::Ok);
    button("btnExit")->click();
    ASSERT_TRUE(m_prompts.contains(QStringLiteral("提示|您确定要退出程序吗？")));
    m_window.reset();
    const qint64 paused = held();
    EXPECT_GT(paused, 0);

    const size_t from = m_sim->server().calls("transfer").size();
    startAgainAndFinish();
    EXPECT_EQ(readFile(m_sim->stored("files/C208/lesson.mp4")), content);
    expectResumedFrom(from, paused);
    EXPECT_EQ(m_prompts.size(), 1) << m_prompts.join('\n').toStdString();  // only the exit question
}

// Run only as the child of the next test: uploads slowly until killed.
TEST_F(RestoreWindow, ChildUploadsUntilKilled)
{
    if (!qEnvironmentVariableIsSet(kChildFile))
        GTEST_SKIP() << "the child of KilledInTheMiddleAndStartedAfterARestart";
    openWindow(100);
    uploadFile(qEnvironmentVariable(kChildFile));
    waitFor([] { return false; }, 120000);
    FAIL() << "not killed";
}

TEST_F(RestoreWindow, KilledInTheMiddleAndStartedAfterARestart)
{
    const QByteArray content = randomBytes(1500 * 1024, 102);
    const QString file = m_sim->file("src/lesson.mp4");
    ASSERT_TRUE(writeFile(file, content));
    m_child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildFile, file);
    m_child->setProcessEnvironment(env);
    m_child->setProcessChannelMode(QProcess::ForwardedChannels);
    m_child->start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=RestoreWindow.ChildUploadsUntilKilled"});
    ASSERT_TRUE(m_child->waitForStarted(10000));

    // Killed once the server holds a fifth of the file.
    ASSERT_TRUE(waitFor([&] { return held() >= content.size() / 5 || m_child->state() != QProcess::Running; }, 60000));
    ASSERT_EQ(m_child->state(), QProcess::Running);
    ::kill(pid_t(m_child->processId()), SIGKILL);
    ASSERT_TRUE(m_child->waitForFinished(10000));
    const qint64 atKill = held();

    // A restart of the machine empties the runtime and temporary folders.
    for (const char *name : {"XDG_RUNTIME_DIR", "SUITE_TEMP_DIR"}) {
        QDir dir(qEnvironmentVariable(name));
        ASSERT_TRUE(dir.removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const size_t from = m_sim->server().calls("transfer").size();
    startAgainAndFinish();
    EXPECT_EQ(readFile(m_sim->stored("files/C208/lesson.mp4")), content);
    expectResumedFrom(from, atKill);
    EXPECT_TRUE(m_prompts.isEmpty()) << m_prompts.join('\n').toStdString();
}

TEST_F(RestoreWindow, ADamagedTaskFileIsTold)
{
    ASSERT_TRUE(writeFile(sendo::taskFilePath(), QByteArray("hfiu\x02\0\0\0", 8)));
    openWindow();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    ASSERT_TRUE(waitFor([&] { return !m_prompts.isEmpty(); }, 10000));
    EXPECT_EQ(m_prompts, QStringList{QStringLiteral("提示|") + sendo::texts::kTaskFileDamaged});
}

}  // namespace
