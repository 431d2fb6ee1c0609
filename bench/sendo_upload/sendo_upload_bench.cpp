// Upload throughput of the transfer component against the curl command line
// (curl -T with the same tus PATCH) to the simulator's transfer server on
// loopback, best of 5 each, and how closely a speed limit is held over 20 s.
// Targets: throughput ratio >= 0.90; the limit held within 5 %.
#include "sendo/components/component_loader.h"
#include "sim/sim_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>

using namespace qrres;
using Clock = std::chrono::steady_clock;

namespace {

// Times an upload of one random file through curl and through the component, then measures the
// component's rate under a speed limit. The parent process hosts the simulator, and each component
// round runs in a child that prints its seconds for the parent to parse. Completion arrives
// through PostMessage, which stores the code under the mutex and wakes wait(). The helpers turn a
// failure into an empty pointer or a negative time, so callers test for those before using a
// result.
struct Waiter final : IQrNotifyWindow {
    std::mutex m;
    std::condition_variable cv;
    std::uint32_t last = 0;
    void PostMessage(std::uint32_t, std::uintptr_t code, std::intptr_t) override
    {
        std::lock_guard lock(m);
        // Only the two final codes are kept; other notices wake the waiter, but its predicate
        // stays false and it sleeps on.
        if (code == kNoticeEntryComplete || code == kNoticeFailure)
            last = std::uint32_t(code);
        cv.notify_all();
    }
    std::uint32_t wait()
    {
        std::unique_lock lock(m);
        // The predicate covers a notice that arrived before the wait began. After two minutes
        // without one, last is still 0, which callers see as not complete.
        cv.wait_for(lock, std::chrono::minutes(2), [&] { return last != 0; });
        return last;
    }
};

QrComPtr<IQrTransfer> connected(ComponentLibrary &lib, int port, Waiter &waiter)
{
    QrComPtr<IQrTransfer> t;
    QrComPtr<IQrTransferServer> cfg;
    if (failed(lib.create(kTransferComponentKey, IID_IQrTransfer, t)) || failed(t.queryInterface(IID_IQrTransferServer, cfg)))
        return {};
    cfg->SetServer(u"http", u"127.0.0.1", u"files");
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(std::uint16_t(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char16_t answer[kGreetAnswerUnits];
    // The chain stops at the first step that fails, and the caller gets an empty pointer.
    if (failed(t->Prepare(2, nullptr, 0)) || failed(t->Notify(&waiter, 1124)) || failed(t->Connect(&server, 2000))
        || failed(t->Greet(u"uploader", u"bench", answer)))
        return {};
    return t;
}

std::u16string u16(const QString &s) { return s.toStdU16String(); }

// Seconds from Start to the entry's completion; negative on failure.
double componentRun(ComponentLibrary &lib, int port, const QString &file, int round)
{
    // Declared before the transfer pointer so that it is destroyed after it: the component is
    // handed this address in Notify.
    Waiter waiter;
    auto t = connected(lib, port, waiter);
    char16_t url[260], offset[64];
    const std::u16string remote = u"/bench/ours-" + u16(QString::number(round)) + u".bin";
    if (!t || failed(t->OpenEntry(remote.c_str(), u16(file).c_str(), 8, 1, 1, url, 260, offset, 64)))
        return -1;
    // The clock starts once the session and entry are open, so library loading, connecting and
    // greeting are not counted.
    const auto start = Clock::now();
    if (failed(t->Start()) || waiter.wait() != kNoticeEntryComplete)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The component's run in a child process of its own, as curl runs in its
// own process: the simulator's threads do not share this process's time
// with the transfer. Prints "<seconds>" or "-1".
int child(const QString &portText, const QString &file, const QString &roundText)
{
    ComponentLibrary lib;
    if (!lib.load() || failed(lib.initGuidModule()))
        return 1;
    std::printf("%.6f\n", componentRun(lib, portText.toInt(), file, roundText.toInt()));
    return 0;
}

double componentInChild(int port, const QString &file, int round)
{
    QProcess p;
    // With the program name this makes the five arguments main() checks for before it enters child
    // mode.
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), QString::number(port), file, QString::number(round)});
    if (!p.waitForFinished(120000))
        return -1;
    bool ok = false;
    // A child that could not load the components prints nothing; the empty text fails to parse and
    // ok turns the result into -1.
    const double seconds = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

// curl's own time for the same PATCH to an upload created beforehand.
double curlRun(const sim::SimServer &server, const QString &file, qint64 size, int round)
{
    httplib::Client client(server.host(), server.httpPort());
    const std::string path = "/bench/curl-" + std::to_string(round) + ".bin";
    // Tus metadata is a key, a space and the value in Base64.
    std::string meta = "path ";
    meta += QByteArray::fromStdString(path).toBase64().toStdString();
    auto created = client.Post("/files/", {{"Tus-Resumable", "1.0.0"}, {"Upload-Length", std::to_string(size)},
                                           {"Upload-Metadata", meta}},
                               "", "");
    // A request that got no response converts to false, so this test must come before the status
    // is read.
    if (!created || created->status != 201)
        return -1;
    // Location is appended straight to host and port, so the server has to answer with a path, not
    // a full address.
    const QString url = QString::fromStdString("http://" + server.httpHostPort() + created->get_header_value("Location"));
    QProcess p;
    // -T alone would send a PUT, hence -X PATCH. The empty Expect header keeps curl from pausing
    // for a 100 Continue, and -o discards the body so that standard output holds just the status
    // and time, such as "204 0.512".
    p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                     QStringLiteral("-w"), QStringLiteral("%{http_code} %{time_total}"),
                                     QStringLiteral("-X"), QStringLiteral("PATCH"), QStringLiteral("-T"), file,
                                     QStringLiteral("-H"), QStringLiteral("Tus-Resumable: 1.0.0"),
                                     QStringLiteral("-H"), QStringLiteral("Upload-Offset: 0"),
                                     QStringLiteral("-H"), QStringLiteral("Content-Type: application/offset+octet-stream"),
                                     QStringLiteral("-H"), QStringLiteral("Expect:"), url});
    if (!p.waitForFinished(120000))
        return -1;
    const QStringList out = QString::fromLocal8Bit(p.readAllStandardOutput()).split(' ');
    if (out.size() != 2 || out[0] != QStringLiteral("204"))
        return -1;
    return out[1].toDouble();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QStringLiteral("--child"))
        return child(args[2], args[3], args[4]);
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::printf("the curl command is missing: install the Debian package \"curl\"\n");
        return 1;
    }
    QTemporaryDir dir(QDir::currentPath() + "/bench-sendo-upload-XXXXXX");
    const qint64 mib = 200;
    const qint64 size = mib * 1024 * 1024;
    const QString file = dir.filePath(QStringLiteral("upload.bin"));
    {
        std::mt19937_64 engine(5);
        // 1 << 17 values of 8 bytes are 1,048,576 bytes, exactly 1 MiB, so the loop below writes
        // 200 blocks and ends at exactly the intended size. The fixed seed gives the same content
        // on every run.
        std::vector<std::uint64_t> block(1 << 17);
        // The enclosing block closes the stream, flushing the file to disk before anything uploads
        // it.
        std::ofstream out(file.toStdString(), std::ios::binary);
        for (qint64 done = 0; done < size; done += qint64(block.size() * 8)) {
            for (auto &v : block)
                v = engine();
            out.write(reinterpret_cast<const char *>(block.data()), std::streamsize(block.size() * 8));
        }
    }

    sim::SimOptions options;
    options.stateDir = dir.filePath(QStringLiteral("sim")).toStdString();
    sim::SimServer server(options);
    server.start();
    // This path has to match the "files" given to SetServer and the "/files/" that curlRun posts
    // to.
    server.loadScenarioText(R"({"transfer": {"path": "/files/"}})");

    // Used in this process by the speed limit part; each child loads its own copy.
    ComponentLibrary lib;
    QString why;
    if (!lib.load(QString(), &why) || failed(lib.initGuidModule())) {
        std::printf("cannot load the components: %s\n", qPrintable(why));
        return 1;
    }

    double curlBest = 1e9, oursBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double c = curlRun(server, file, size, round);
        const double o = componentInChild(server.httpPort(), file, round);
        // Zero counts as failure too, since a curl time that does not parse becomes 0. One failed
        // upload ends the whole benchmark.
        if (c <= 0 || o <= 0) {
            std::printf("an upload failed (curl %.3f s, component %.3f s)\n", c, o);
            return 1;
        }
        curlBest = std::min(curlBest, c);
        oursBest = std::min(oursBest, o);
        // Keep the disk from filling up with the copies.
        QDir(dir.filePath(QStringLiteral("sim/transfer/bench"))).removeRecursively();
    }
    const double mb = double(mib);
    std::printf("upload: %lld MiB over loopback HTTP (tus PATCH), best of 5\n", (long long)mib);
    std::printf("curl command line:   %8.3f s  %8.1f MiB/s\n", curlBest, mb / curlBest);
    std::printf("transfer component:  %8.3f s  %8.1f MiB/s\n", oursBest, mb / oursBest);
    // Throughput is size over time, so the size cancels and the times appear inverted: curl at
    // 0.50 s and the component at 0.40 s give 400 and 500 MiB/s, a ratio of 1.25.
    std::printf("ratio (component / curl throughput): %.2f  (target >= 0.90)\n", curlBest / oursBest);

    if (args.contains(QStringLiteral("--throughput-only")))
        return 0;

    // The speed limit: "MaxSpeed" 1000 KB/s as the uploader passes it, in
    // bits per second; the rate over 20 s after a first second of settling.
    Waiter waiter;
    auto t = connected(lib, server.httpPort(), waiter);
    char16_t url[260], offset[64];
    if (!t || failed(t->OpenEntry(u"/bench/limited.bin", u16(file).c_str(), 8, 1, 1, url, 260, offset, 64))) {
        std::printf("the limited upload could not be opened\n");
        return 1;
    }
    const std::uint64_t limitKb = 1000;
    // 1000 * 8192 is 8,192,000 bits per second, or 1,024,000 bytes per second, the same figure as
    // limit below.
    t->SpeedLimit(limitKb * 8192);
    t->Start();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::int64_t from = 0, to = 0;
    // The rate comes from the difference of two counter readings, which leaves out the first
    // second. At the limit, 21 s move about 21.5 MB of the 209.7 MB file, so the upload does not
    // run out during the measurement.
    t->BytesTransferred(&from);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    t->BytesTransferred(&to);
    // The measured time is used rather than the nominal 20 s, because a sleep may last longer than
    // asked.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    t->Stop();
    const double rate = double(to - from) / seconds;
    const double limit = double(limitKb * 1024);
    // The deviation keeps its sign: 1,003,520 bytes per second prints as 980.0 KB/s and -2.00 %,
    // below the limit.
    std::printf("speed limit %llu KB/s: %.1f KB/s over %.1f s, %.2f %% off  (target within 5 %%)\n",
                (unsigned long long)limitKb, rate / 1024, seconds, 100.0 * (rate - limit) / limit);
    server.stop();
    return 0;
}
