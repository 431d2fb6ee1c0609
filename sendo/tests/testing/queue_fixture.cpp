/*
 * Sets up what a queue test runs on and drives its queues. The plugin is loaded once and shared
 * through s_library, while every test gets a simulator and course task of its own. Tests make a
 * queue, add files or courseware to it, then call stepUntil, which steps the queue until a
 * condition holds or time runs out.
 */
#include "testing/queue_fixture.h"

#include "sendo/core/sendo_paths.h"
#include "sendo/core/token_protect.h"

namespace sendo::testing {

void QueueTest::SetUpTestSuite()
{
    ensureCoreApplication();
    // Runs once for each test suite, but the pointer is static, so later suites in the same
    // program reuse the loaded plugin.
    if (s_library)
        return;
    s_library = new qrres::ComponentLibrary;
    QString why;
    ASSERT_TRUE(s_library->load(QString(), &why)) << why.toStdString();
    ASSERT_TRUE(qrres::succeeded(s_library->initGuidModule(nullptr, 0)));
}

void QueueTest::SetUp()
{
    m_sim = std::make_unique<SimHarness>();
    m_course = m_sim->course();
    ASSERT_EQ(m_course.nid, 1);
}

void QueueTest::TearDown()
{
    // The queue goes first, while the server its transfers talk to still exists.
    m_queue.reset();
    m_sim.reset();
}

std::unique_ptr<TaskQueue> QueueTest::makeQueue(int kbPerSecond, qrres::ComponentLibrary *library)
{
    auto q = std::make_unique<TaskQueue>(library ? library : s_library);
    q->setTaskFile(taskFilePath(), defaultTokenKeyFile());
    SendoSettings s;
    s.maxSpeed = kbPerSecond;
    s.retryTime = 2;
    s.requestTime = 5;
    q->setSettings(s);
    return q;
}

bool QueueTest::stepUntil(TaskQueue &q, const std::function<bool()> &done, int ms)
{
    return waitFor([&] {
        if (done())
            return true;
        // The timer is a member, so the one-second spacing also holds between successive calls;
        // only the first step of a test comes at once.
        if (m_sinceStep.isValid() && m_sinceStep.elapsed() < 1000)
            return false;
        m_sinceStep.start();
        q.step();
        return done();
    }, ms);
}

int QueueTest::addFile(TaskQueue &q, const QString &name, const QByteArray &content, const QString &remote)
{
    EXPECT_TRUE(writeFile(local(name), content));
    int id = -1;
    QString why;
    EXPECT_EQ(q.addFileTask(m_course, local(name), remote.isEmpty() ? QStringLiteral("/files/C208/") + name : remote,
                            &id, &why),
              kTaskAdded)
        << why.toStdString();
    return id;
}

int QueueTest::addCourseware(TaskQueue &q, const QString &root)
{
    int id = -1;
    QString why;
    const int added = q.addCoursewareTask(m_course, QStringLiteral("index.htm"), root, QStringLiteral("/files/C208/index.xml"),
                                          QStringLiteral("/files/C208/index_files"), &id, &why);
    EXPECT_EQ(added, kTaskAdded) << why.toStdString();
    return added == kTaskAdded ? id : -1;
}

}  // namespace sendo::testing
