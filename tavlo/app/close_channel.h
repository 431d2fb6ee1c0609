#pragma once
// The browser's close channel: the updater asks a running browser to close
// there before it installs (platform/product_channel), on X11 and Wayland.
#include <QString>

class QObject;

namespace tavlo {

// Listens on the channel of `product` for as long as `owner` lives; a
// "close" request closes every window as its own close would, so the
// browser ends as when the learner closes it. False (and a log line) when
// the channel cannot be opened; the browser works on without it.
bool listenForCloseRequests(QObject *owner, const QString &product);

}  // namespace tavlo
