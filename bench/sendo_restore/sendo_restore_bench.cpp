// How much longer the uploader takes to start when it takes 1,000
// unfinished tasks back from "tasks.data" than with no file: the time from
// starting the program (offscreen) until its window listens for later
// starts, median of 7 runs each, the two kinds taken in turn.
// Target: under 0.3 s more than the empty start.
#include "sendo/core/resource_entries.h"
#include "sendo/core/sendo_paths.h"
#include "sendo/core/task_file.h"
#include "sendo/core/token_protect.h"
#include "sendo/core/upload_notes.h"

#include "common/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kTasks = 1000;
constexpr int kRuns = 7;

// "tasks.data" and its side file with `count` paused single-file tasks,
// each with a started upload, in the data folder below `home`.
bool writeTasks(const QString &home, int count)
{
    const QString data = home + "/data/Sendo";
    QDir().mkpath(data);
    QDir().mkpath(home + "/files");
    std::vector<std::unique_ptr<sendo::TransferTask>> tasks;
    int nextId = 0;
    for (int i = 0; i < count; ++i) {
        auto t = std::make_unique<sendo::TransferTask>();
        sendo::CourseTaskRecord c;
        c.nid = 1;
        c.courseId = "C20871";
        c.courseName = QStringLiteral("测试课程 %1").arg(i);
        c.server = "127.0.0.1";
        c.port = 8852;
        c.basePath = "/files";
        c.serviceHost = "127.0.0.1";
        c.token = "t0k";
        t->takeCourse(c);
        t->serverAddress = 0x7f000001;
        t->kind = sendo::kKindSingleFile;
        t->state = sendo::kStatePaused;
        t->id = nextId++;
        const QString local = home + QStringLiteral("/files/lesson%1.mp4").arg(i);
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, char(i))) != 4096)
            return false;
        f.close();
        t->remotePath = QStringLiteral("/files/C208/lesson%1.mp4").arg(i);
        if (!sendo::addEntry(*t, local, t->remotePath, QString(), sendo::kFlagsSingleFile, [&] { return nextId++; }))
            return false;
        sendo::FileEntry &e = t->entries[0];
        e.transferred = 1024;
        e.state = sendo::kStatePaused;
        e.uploadUrl = QStringLiteral("https://127.0.0.1:8852/transfer/uploads/%1").arg(i, 16, 16, QLatin1Char('0'));
        sendo::fileStamp(local, &e.fileLength, &e.fileModifiedNs);
        tasks.push_back(std::move(t));
    }
    const QString taskFile = data + "/tasks.data";
    QString why;
    if (!sendo::saveTaskFile(tasks, taskFile, data + "/token.key", &why)
        || !suite::writeFileAtomically(sendo::uploadNotesPath(taskFile), sendo::uploadNotesBytes(tasks), &why)) {
        std::fprintf(stderr, "cannot write the task file: %s\n", qPrintable(why));
        return false;
    }
    return true;
}

// Seconds from the start of the program until its instance socket exists.
double startOnce(const QString &home)
{
    const QString socket = home + "/runtime/sendo-instance";
    QFile::remove(socket);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("SUITE_TEMP_DIR", home + "/tmp");
    env.insert("SUITE_PROMPT_ANSWERS", home + "/answers");
    env.insert("SUITE_PROMPT_LOG", home + "/prompts.log");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral(SUITE_BIN_DIR "/sendo"), {});
    if (!p.waitForStarted(10000))
        return -1;
    while (!QFile::exists(socket) && timer.elapsed() < 60000 && p.state() == QProcess::Running)
        QThread::usleep(500);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool ready = QFile::exists(socket);
    p.kill();
    p.waitForFinished(10000);
    return ready ? seconds : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "--prepare FOLDER": only writes the 1,000 tasks below FOLDER (its
    // data/Sendo), to look at one start closely.
    if (argc == 3 && QByteArray(argv[1]) == "--prepare")
        return writeTasks(QString::fromLocal8Bit(argv[2]), kTasks) ? 0 : 1;
    QTemporaryDir emptyHome, fullHome;
    for (const QTemporaryDir *d : {&emptyHome, &fullHome}) {
        for (const char *sub : {"runtime", "data", "config", "tmp"}) {
            QDir().mkpath(d->filePath(sub));
            QFile::setPermissions(d->filePath(sub), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile answers(d->filePath("answers"));
        answers.open(QIODevice::WriteOnly);
    }
    if (!writeTasks(fullHome.path(), kTasks))
        return 1;
    startOnce(emptyHome.path());  // warm the caches of both
    startOnce(fullHome.path());
    std::vector<double> empty, full;
    for (int i = 0; i < kRuns; ++i) {
        empty.push_back(startOnce(emptyHome.path()));
        full.push_back(startOnce(fullHome.path()));
        if (empty.back() < 0 || full.back() < 0) {
            std::fprintf(stderr, "the uploader did not start\n");
            return 1;
        }
    }
    // The program took them all back, or the figure means nothing.
    const QByteArray log = [&] {
        QFile f(fullHome.filePath("prompts.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    if (!log.isEmpty()) {
        std::fprintf(stderr, "the uploader said: %s\n", log.constData());
        return 1;
    }
    const double e = median(empty), f = median(full);
    std::printf("empty start          %.3f s (median of %d)\n", e, kRuns);
    std::printf("%d tasks taken back %.3f s (median of %d)\n", kTasks, f, kRuns);
    std::printf("difference           %.3f s (target < 0.300 s), ratio %.2f\n", f - e, f / e);
    return f - e < 0.3 ? 0 : 2;
}
