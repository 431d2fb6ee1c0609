#include "tavlo/app/close_channel.h"

#include "platform/product_channel.h"

#include <QApplication>
#include <QTimer>

namespace tavlo {

bool listenForCloseRequests(QObject *owner, const QString &product)
{
    if (product.isEmpty()) {
        qInfo("tavlo: no module name, so no close channel");
        return false;
    }
    auto *channel = new platform::ProductChannel(owner);
    QString error;
    if (!channel->listen(product, &error)) {
        qWarning("tavlo: the close channel cannot be opened: %s", qUtf8Printable(error));
        delete channel;
        return false;
    }
    // After the answer went out: closing may show questions of the
    // windows, and the updater must not wait for those to be answered.
    QObject::connect(channel, &platform::ProductChannel::closeRequested, owner,
                     [] { QTimer::singleShot(0, qApp, [] { QApplication::closeAllWindows(); }); });
    return true;
}

}  // namespace tavlo
