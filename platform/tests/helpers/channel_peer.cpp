// A running product with a close channel, for the updater's tests:
//   platform_channel_test_peer PRODUCT obey|linger
// listens as PRODUCT, prints "ready" once listening, and on "close" ends
// (obey) or answers and goes on running (linger: a product whose window
// refuses to close).
#include "platform/product_channel.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    platform::ProductChannel channel;
    QString error;
    if (!channel.listen(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const bool obey = std::strcmp(argv[2], "obey") == 0;
    QObject::connect(&channel, &platform::ProductChannel::closeRequested, &app, [obey] {
        if (obey)
            QCoreApplication::quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
