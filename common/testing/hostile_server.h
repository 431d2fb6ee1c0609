#pragma once
// Tests of hostile replies: a loopback HTTP or HTTPS server whose answers
// are made up as they are sent (a head, one unit repeated, a tail), so a
// body of a gigabyte never exists in memory, either with its length
// announced or chunked; and the peak resident memory of the test process
// around a step. Header-only; the test links cpp-httplib and the
// simulator's test CA (academy_sim_lib).
#include "sim/test_ca.h"

#include <httplib.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace suite::testing {

struct GeneratedBody {
    std::string head;
    std::string unit;  // repeated `count` times after the head
    long long count = 0;
    std::string tail;
    bool announceLength = true;  // Content-Length, else chunked
    std::string contentType = "text/xml; charset=utf-8";

    long long size() const { return (long long)(head.size() + tail.size()) + count * (long long)unit.size(); }
    // Bytes [offset, offset + max) of the body into `out`.
    void piece(long long offset, long long max, std::string &out) const
    {
        out.clear();
        const long long end = std::min(size(), offset + max);
        const long long unitsEnd = (long long)head.size() + count * (long long)unit.size();
        for (long long at = offset; at < end;) {
            if (at < (long long)head.size()) {
                const long long n = std::min<long long>(end, head.size()) - at;
                out.append(head, size_t(at), size_t(n));
                at += n;
            } else if (at < unitsEnd) {
                const long long in = (at - (long long)head.size()) % (long long)unit.size();
                const long long n = std::min<long long>(end - at, (long long)unit.size() - in);
                out.append(unit, size_t(in), size_t(n));
                at += n;
            } else {
                const long long n = end - at;
                out.append(tail, size_t(at - unitsEnd), size_t(n));
                at += n;
            }
        }
    }
};

class HostileServer {
public:
    using Route = std::function<GeneratedBody(const httplib::Request &)>;

    // `https`: a fresh CA and a certificate for 127.0.0.1, the CA written
    // to caFile().
    explicit HostileServer(Route route, bool https = false) : m_route(std::move(route))
    {
        if (https) {
            const sim::TestCertificates certs = sim::makeTestCertificates({"localhost"}, {"127.0.0.1"});
            m_caFile = QDir(m_dir.path()).filePath(QStringLiteral("ca.pem")).toStdString();
            sim::writePemFile(m_caFile, sim::certificatePem(certs.caCert.get()));
            m_server = std::make_unique<httplib::SSLServer>(certs.serverCert.get(), certs.serverKey.get());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        auto handler = [this](const httplib::Request &req, httplib::Response &res) { answer(req, res); };
        m_server->Get(".*", handler);
        m_server->Post(".*", handler);
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("cannot bind a loopback port");
        // The socket listens from here on; connections wait for the loop.
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }
    ~HostileServer()
    {
        m_server->stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    std::string caFile() const { return m_caFile; }
    // Body bytes handed to connections so far.
    long long bytesSent() const { return m_sent; }

private:
    void answer(const httplib::Request &req, httplib::Response &res)
    {
        auto body = std::make_shared<GeneratedBody>(m_route(req));
        auto provide = [this, body](size_t offset, httplib::DataSink &sink) {
            std::string piece;
            body->piece((long long)offset, 64 * 1024, piece);
            if (piece.empty()) {
                sink.done();
                return true;
            }
            if (!sink.write(piece.data(), piece.size()))
                return false;  // the client gave up
            m_sent += (long long)piece.size();
            return true;
        };
        if (body->announceLength)
            res.set_content_provider(size_t(body->size()), body->contentType,
                                     [provide](size_t offset, size_t, httplib::DataSink &sink) {
                                         return provide(offset, sink);
                                     });
        else
            res.set_chunked_content_provider(body->contentType, [provide](size_t offset, httplib::DataSink &sink) {
                return provide(offset, sink);
            });
    }

    Route m_route;
    QTemporaryDir m_dir;
    std::string m_caFile;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<long long> m_sent{0};
};

// Peak resident memory of this process in KiB (VmHWM), and a way to start
// measuring it anew (Linux: "5" into clear_refs resets the peak to the
// current size).
inline long long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}
inline bool resetPeakResident()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return bool(refs);
}

}  // namespace suite::testing
