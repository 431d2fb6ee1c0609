#pragma once
// A loopback HTTP server that serves generated pictures:
//   GET /pic/<width>x<height>/<name>.png  a PNG of that size, coloured by name
//   anything else                         404
#include <QString>
#include <memory>

namespace provka::testing {

class PictureServer {
public:
    PictureServer();   // listens on 127.0.0.1, a free port
    ~PictureServer();

    int port() const;
    // Makes a picture ahead of its request (pictures are made once, on
    // first request otherwise).
    void prepare(int width, int height, const QString &name);
    // "http://127.0.0.1:<port>/pic/<w>x<h>/<name>.png"
    QString pictureUrl(int width, int height, const QString &name) const;
    // An <img> tag as the exam service writes it for stems and options.
    QString imgTag(int width, int height, const QString &name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace provka::testing
