// The uploader's media probe against ffprobe on the same file, in the same
// run. Each side is timed as a whole process (start, probe, end), which is
// what a probe costs the author; the in-process probe time is printed too.
//   sendo_probe_bench [file]        (without a file, one is made with ffmpeg)
//   sendo_probe_bench --probe FILE  (one probe, used by the timing itself)
#include "sendo/core/media_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 15;

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeProcess(const QString &program, const QStringList &args)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(program));
            return -1;
        }
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return medianMs(times);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--probe") {
        sendo::initMediaProbe();
        sendo::ProbeResult r;
        return sendo::probeMedia(QString::fromLocal8Bit(argv[2]), &r) ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("clip.mp4");
    if (argc <= 1) {
        QProcess ff;
        ff.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f", "lavfi", "-i",
                            "sine=frequency=440", "-t", "60", "-c:v", "mpeg4", "-c:a", "aac", file});
        if (!ff.waitForFinished(300000) || ff.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not make the test file\n");
            return 1;
        }
    }

    sendo::initMediaProbe();
    std::vector<double> inProcess;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        sendo::ProbeResult r;
        if (!sendo::probeMedia(file, &r)) {
            std::fprintf(stderr, "the probe failed on %s\n", qPrintable(file));
            return 1;
        }
        inProcess.push_back(t.nsecsElapsed() / 1e6);
    }
    const double ours = timeProcess(QCoreApplication::applicationFilePath(), {"--probe", file});
    const double ffprobe = timeProcess("ffprobe", {"-v", "quiet", "-show_format", "-show_streams", file});
    if (ours < 0 || ffprobe < 0)
        return 1;
    std::printf("file: %s\n", qPrintable(file));
    std::printf("probe in process:   %8.2f ms (median of %d)\n", medianMs(inProcess), kRuns);
    std::printf("probe as a process: %8.2f ms\n", ours);
    std::printf("ffprobe:            %8.2f ms\n", ffprobe);
    std::printf("ratio probe/ffprobe: %.2f (target <= 1.0)\n", ours / ffprobe);
    return 0;
}
