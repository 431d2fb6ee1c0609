// The program itself: one running instance takes the launches of later
// starts, "/new" opens a second window that takes them from then on, and
// an instance that died swallows nothing.
#include "sendo_testing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace sendo::testing;

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(m_home.isValid());
        for (const char *d : {"runtime", "data", "config", "tmp"}) {
            QDir().mkpath(m_home.filePath(d));
            QFile::setPermissions(m_home.filePath(d), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        writeFile(m_home.filePath("answers"), "");
    }
    void TearDown() override
    {
        for (QProcess *p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    // Starts the program; its message boxes go to log "<name>.log".
    QProcess *start(const QString &name, const QStringList &args)
    {
        auto *p = new QProcess;
        m_processes.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("SUITE_TEMP_DIR", m_home.filePath("tmp"));
        env.insert("SUITE_PROMPT_ANSWERS", m_home.filePath("answers"));
        env.insert("SUITE_PROMPT_LOG", log(name));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(SUITE_BIN_DIR "/sendo"), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    QString log(const QString &name) const { return m_home.filePath(name + ".log"); }
    QStringList lines(const QString &name) const
    {
        return QString::fromUtf8(readFile(log(name))).split('\n', Qt::SkipEmptyParts);
    }
    bool listening() const { return QFile::exists(m_home.filePath("runtime/sendo-instance")); }

    QTemporaryDir m_home;
    std::vector<QProcess *> m_processes;
};

const QString kBadLine = QStringLiteral("错误\t资源上传参数无效，请联系管理员！\tok");

TEST_F(Program, LaterStartsHandTheirAddressToTheNewestWindow)
{
    QProcess *first = start("first", {});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15000));

    QProcess *second = start("second", {"http://127.0.0.1/a?cid=1"});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return lines("first").size() == 1; }, 10000));
    EXPECT_EQ(lines("first"), QStringList{kBadLine});  // the running window handled it
    EXPECT_TRUE(lines("second").isEmpty());

    // "/new": a second window, which takes the launches from then on.
    QFile::remove(m_home.filePath("runtime/sendo-instance"));
    QProcess *third = start("third", {"/new", "http://127.0.0.1/b"});
    ASSERT_TRUE(waitFor([&] { return lines("third").size() == 1 && listening(); }, 15000));
    EXPECT_EQ(third->state(), QProcess::Running);
    QProcess *fourth = start("fourth", {"http://127.0.0.1/c"});
    ASSERT_TRUE(fourth->waitForFinished(10000));
    ASSERT_TRUE(waitFor([&] { return lines("third").size() == 2; }, 10000));
    EXPECT_EQ(lines("first").size(), 1);

    // A start without an address just ends while an instance answers.
    QProcess *bare = start("bare", {});
    ASSERT_TRUE(bare->waitForFinished(10000));
    EXPECT_EQ(bare->exitCode(), 0);

    // Instances that died leave their socket behind: the next start opens
    // its own window and handles its own address.
    ::kill(pid_t(first->processId()), SIGKILL);
    ::kill(pid_t(third->processId()), SIGKILL);
    first->waitForFinished(5000);
    third->waitForFinished(5000);
    QProcess *fifth = start("fifth", {"http://127.0.0.1/d"});
    ASSERT_TRUE(waitFor([&] { return lines("fifth").size() == 1; }, 15000));
    EXPECT_EQ(lines("fifth"), QStringList{kBadLine});
    EXPECT_EQ(fifth->state(), QProcess::Running);
}

}  // namespace
