// rensa_download_bench [MiB]
//
// Serves one package (200 MiB unless given) from the simulator on loopback
// and fetches it five times with the curl command line and five times with
// CHttpDownloader, each in a process of its own. Prints the best throughput
// of each, the ratio (target: at least 0.9) and the downloader's peak
// resident memory, also for a package a tenth of the size to show that it
// does not grow with the file (target: under 50 MiB).
#include "rensa/core/http_downloader.h"
#include "sim/sim_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Returns one value from the kernel's status text for this process, or -1 if it can't be read. The
// field is given with its colon: from "VmRSS:    5120 kB" the name is cut off, the blanks are
// trimmed and the first word gives 5120.
long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Turns the downloader's notifications into the end of app.exec(), so runChild can wait for a
// transfer as if it were a plain call.
class Receiver : public QObject
{
public:
    int code = 0;
    bool event(QEvent *e) override
    {
        // This check has to come before the cast below, which is valid only for the downloader's
        // own event type.
        if (e->type() != QEvent::Type(CHttpDownloader::kDefaultMessage))
            return QObject::event(e);
        const int c = static_cast<rensa::DownloadNotifyEvent *>(e)->code();
        // Other codes are accepted and ignored; just these two end a transfer. The code is stored
        // before quit(), so it is in place when exec() returns.
        if (c == CHttpDownloader::kComplete || c == CHttpDownloader::kFailed) {
            code = c;
            QCoreApplication::quit();
        }
        return true;
    }
};

// Child: a warm-up transfer of a tiny file (libcurl and TLS set-up, which
// the curl command's own timing leaves out too), then the measured one;
// prints "<ms> <peak KB> <baseline KB> <code>".
int runChild(int argc, char **argv)
{
    // Expected arguments: [2] the address to measure, [3] the output file, [4] the address of the
    // warm-up file, in the order runDownloader passes them.
    QCoreApplication app(argc, argv);
    Receiver receiver;
    CHttpDownloader downloader;
    downloader.configure(&receiver);
    if (downloader.start(QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[3])) != rensa::kOk)
        return 1;
    app.exec();
    // The first transfer is stopped before the same downloader is started again. Both write to the
    // same output path.
    downloader.stop();
    // Taken after the warm-up, so the baseline already contains what the library set-up needs.
    // VmRSS is the current size; VmHWM, read at the end, is the highest so far.
    const long baseline = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    if (downloader.start(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) != rensa::kOk)
        return 1;
    app.exec();
    // Read before stop(), so shutting the transfer down is not counted.
    const qint64 ms = timer.elapsed();
    downloader.stop();
    // runDownloader accepts only a line of exactly four fields, so the two must change together.
    std::printf("%lld %ld %ld %d\n", (long long)ms, statusKb("VmHWM:"), baseline, receiver.code);
    return 0;
}

// Fills the file in blocks of 1 MiB, so even a large package needs little memory here. The last
// write is cut to the bytes still missing.
bool makePackage(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // A fixed start value makes the package the same in every run.
    quint32 x = 12345;
    for (qint64 done = 0; done < bytes; done += block.size()) {
        for (char &c : block) {
            x = x * 1103515245u + 12345u;
            // The top byte is used because the low bits of this kind of generator repeat after
            // short periods.
            c = char(x >> 24);
        }
        f.write(block.constData(), qMin<qint64>(block.size(), bytes - done));
    }
    return true;
}

// ok stays false unless the child printed a full result and its transfer ended with kComplete.
struct ChildResult
{
    double seconds = 0;
    long peakKb = 0;
    long baselineKb = 0;
    bool ok = false;
};

// Starts this same program again with "--child". A fresh process for each transfer matters because
// the peak memory never falls: in a shared one, an earlier download would hide the peak of a later
// one.
ChildResult runDownloader(const QString &self, const QString &url, const QString &out, const QString &warmUp)
{
    QProcess p;
    p.start(self, {QStringLiteral("--child"), url, out, warmUp});
    p.waitForFinished(-1);
    // A child that gives up early prints nothing; that doesn't split into four fields, so the
    // defaults stand.
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    ChildResult r;
    if (f.size() == 4) {
        r.seconds = f[0].toDouble() / 1000.0;
        r.peakKb = f[1].toLong();
        r.baselineKb = f[2].toLong();
        r.ok = f[3].toInt() == CHttpDownloader::kComplete;
    }
    // Removed after each transfer, so the next one starts without an old file and the folder
    // doesn't fill up.
    QFile::remove(out);
    return r;
}

// Returns curl's own total time, which leaves out starting the process. The body goes to the file,
// so standard output holds just that number. A failed transfer gives -1 and unreadable output
// gives 0; main rejects both.
double runCurl(const QString &url, const QString &out)
{
    QProcess p;
    p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), out, QStringLiteral("-w"),
                                     QStringLiteral("%{time_total}"), url});
    p.waitForFinished(-1);
    QFile::remove(out);
    if (p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toDouble();
}

}  // namespace

int main(int argc, char **argv)
{
    // Handled before the application object below is made, because runChild constructs its own and
    // a process may have only one.
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? std::atoll(argv[1]) : 200;
    // Checked before the packages are written, so a missing tool costs no time; it has its own
    // exit status, 2.
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::printf("the curl command is missing: install the Debian package \"curl\"\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    const QString small = dir.filePath(QStringLiteral("small.bin"));
    // The shift turns MiB into bytes. The small package is a tenth but at least 1 MiB: 200 gives
    // 20, while 5 would give 0 and is raised to 1.
    const qint64 bigBytes = mib << 20, smallBytes = qMax<qint64>(1, mib / 10) << 20;
    if (!makePackage(big, bigBytes) || !makePackage(small, smallBytes)) {
        std::printf("cannot write the packages\n");
        return 1;
    }
    // The server runs in this parent process, so its memory is not part of the children's figures.
    sim::SimServer server;
    // The two packages are served from disk; the warm-up file is a single character given in the
    // scenario itself.
    const QJsonObject files{{QStringLiteral("/pkgs/big.bin"), QJsonObject{{QStringLiteral("file"), big}}},
                            {QStringLiteral("/pkgs/small.bin"), QJsonObject{{QStringLiteral("file"), small}}},
                            {QStringLiteral("/pkgs/tiny.bin"), QJsonObject{{QStringLiteral("text"), QStringLiteral("x")}}}};
    server.loadScenarioText(QJsonDocument(QJsonObject{{QStringLiteral("updater"), QJsonObject{{QStringLiteral("files"), files}}}})
                                .toJson()
                                .toStdString());
    server.start();
    const QString base = QString::fromStdString(server.addresses().httpBase());
    const QString self = QCoreApplication::applicationFilePath();
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    const QString warmUp = base + QStringLiteral("/pkgs/tiny.bin");

    double curlBest = 1e9, oursBest = 1e9;
    long peakBig = 0, peakSmall = 0, baseline = 0;
    // The two sides take turns, so a slow spell of the machine is likely to touch both and not
    // just one.
    for (int round = 0; round < 5; ++round) {
        const double c = runCurl(base + QStringLiteral("/pkgs/big.bin"), out);
        const ChildResult d = runDownloader(self, base + QStringLiteral("/pkgs/big.bin"), out, warmUp);
        if (c <= 0 || !d.ok) {
            std::printf("a transfer failed (curl %.3f s, downloader ok=%d)\n", c, int(d.ok));
            return 1;
        }
        // Times keep the smallest value, as other load can only slow a transfer down, while the
        // peak keeps the largest, the worst case of the five.
        curlBest = qMin(curlBest, c);
        oursBest = qMin(oursBest, d.seconds);
        peakBig = qMax(peakBig, d.peakKb);
        baseline = d.baselineKb;
    }
    // One run is enough here, as only its peak memory is used and not its time.
    const ChildResult s = runDownloader(self, base + QStringLiteral("/pkgs/small.bin"), out, warmUp);
    peakSmall = s.peakKb;

    const double mb = double(bigBytes) / (1 << 20);
    std::printf("package: %lld MiB over loopback HTTP, best of 5\n", (long long)mib);
    std::printf("curl command line:  %8.3f s  %8.1f MiB/s\n", curlBest, mb / curlBest);
    std::printf("CHttpDownloader:    %8.3f s  %8.1f MiB/s\n", oursBest, mb / oursBest);
    // Both sides moved the same bytes, so the throughput ratio is the inverse of the time ratio:
    // 0.9 s for curl against 1.0 s gives 0.90.
    std::printf("ratio (downloader / curl throughput): %.2f  (target >= 0.90)\n", curlBest / oursBest);
    std::printf("downloader peak resident memory: %.1f MiB for %lld MiB, %.1f MiB for %lld MiB "
                "(process start %.1f MiB; target < 50 MiB, flat)\n",
                peakBig / 1024.0, (long long)mib, peakSmall / 1024.0, (long long)(smallBytes >> 20), baseline / 1024.0);
    return 0;
}
