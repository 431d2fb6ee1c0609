#pragma once
// What the task-queue tests share: the real plugin (loaded once per test
// program), the simulator in a private home with its default course task,
// and queues as the window makes and steps them.
#include "sendo/components/component_loader.h"
#include "sendo/core/course_task.h"
#include "sendo/core/task_queue.h"
#include "sendo_testing.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

namespace sendo::testing {

class QueueTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A queue as the window makes it on the task file: `kbPerSecond` is its
    // speed limit; `library` the plugin (the program's own when null).
    static std::unique_ptr<TaskQueue> makeQueue(int kbPerSecond = 99999999, qrres::ComponentLibrary *library = nullptr);
    // Steps `q` once a second (as the window's timer does) until `done`.
    bool stepUntil(TaskQueue &q, const std::function<bool()> &done, int ms = 30000);
    // Writes `content` to a local file `name` and adds its upload to
    // `remote` (default /files/C208/<name>) for the course task; the id.
    int addFile(TaskQueue &q, const QString &name, const QByteArray &content, const QString &remote = {});
    // Adds the courseware in folder `root` (its page index.htm) for upload
    // to /files/C208; the id, -1 when it was not added.
    int addCourseware(TaskQueue &q, const QString &root);
    QString local(const QString &name) const { return m_sim->file(QStringLiteral("src/") + name); }

    static inline qrres::ComponentLibrary *s_library = nullptr;
    std::unique_ptr<SimHarness> m_sim;
    CourseTaskRecord m_course;
    std::unique_ptr<TaskQueue> m_queue;  // the test's queue, where it keeps one

private:
    QElapsedTimer m_sinceStep;
};

}  // namespace sendo::testing
