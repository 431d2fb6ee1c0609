/*
 * Draws coloured PNGs and serves them from a background thread, which leaves the test's thread
 * free for its event loop. The request path is the cache key: prepare fills an entry ahead of
 * time, the request handler on first use. pictureUrl, prepare and the route pattern spell the same
 * path, so they must change together.
 */
#include "testing/picture_server.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace provka::testing {

struct PictureServer::Impl {
    httplib::Server server;
    // Guards made, which prepare writes on the caller's thread and the handler on the server's
    // threads.
    std::mutex mutex;
    std::map<std::string, std::string> made;  // request path -> PNG bytes
    std::thread thread;
    int port = 0;
};

namespace {

std::string Png(int w, int h, const QString &name)
{
    QImage image(w, h, QImage::Format_RGB32);
    const uint hash = qHash(name);
    // The remainder is taken unsigned, so the hue stays within 0 to 359, and a name keeps its
    // colour at every size.
    image.fill(QColor::fromHsv(int(hash % 360), 160, 220));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
    p.drawLine(0, 0, w - 1, h - 1);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

PictureServer::PictureServer() : m(std::make_unique<Impl>())
{
    m->server.Get(R"(/pic/(\d+)x(\d+)/([^/]+)\.png)", [this](const httplib::Request &req, httplib::Response &res) {
        const int w = std::stoi(req.matches[1]);
        const int h = std::stoi(req.matches[2]);
        // Bounds the drawing: 4000 by 4000 at four bytes a pixel is already 64 MB.
        if (w <= 0 || h <= 0 || w > 4000 || h > 4000) {
            res.status = 400;
            return;
        }
        // Held while drawing too, so simultaneous requests for one picture draw it once.
        std::lock_guard<std::mutex> lock(m->mutex);
        // A new path inserts an empty string, which marks the picture as not yet made.
        std::string &png = m->made[req.path];
        if (png.empty())
            png = Png(w, h, QString::fromStdString(req.matches[3]));
        res.set_content(png, "image/png");
    });
    // Short keep-alive, so stopping does not wait for idle connections.
    m->server.set_keep_alive_timeout(1);
    // Binding here, before the thread starts, makes the port known when the constructor returns,
    // and a failure throws with no thread to join.
    m->port = m->server.bind_to_any_port("127.0.0.1");
    if (m->port <= 0)
        throw std::runtime_error("picture server: cannot bind a loopback port");
    m->thread = std::thread([this] { m->server.listen_after_bind(); });
    // Waits at most 5000 pauses of a millisecond for the server to run.
    for (int i = 0; i < 5000 && !m->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PictureServer::~PictureServer()
{
    m->server.stop();
    if (m->thread.joinable())
        m->thread.join();
}

void PictureServer::prepare(int width, int height, const QString &name)
{
    // Drawn before locking, so requests are not held up meanwhile.
    std::string png = Png(width, height, name);
    std::lock_guard<std::mutex> lock(m->mutex);
    m->made[QStringLiteral("/pic/%1x%2/%3.png").arg(width).arg(height).arg(name).toStdString()] = std::move(png);
}

int PictureServer::port() const { return m->port; }

QString PictureServer::pictureUrl(int width, int height, const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/pic/%2x%3/%4.png").arg(m->port).arg(width).arg(height).arg(name);
}

// The shown size is fixed; width and height only choose the picture that is served.
QString PictureServer::imgTag(int width, int height, const QString &name) const
{
    return QStringLiteral("<img src=\"%1\" width=\"192px\" height=\"120px\">").arg(pictureUrl(width, height, name));
}

}  // namespace provka::testing
