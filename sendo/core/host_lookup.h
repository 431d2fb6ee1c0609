#pragma once
// The transfer server's IPv4 address. A dotted address is taken as it is;
// a host name is looked up on a worker thread while the caller's event loop
// keeps running (the window stays responsive). An application quit while
// waiting gives no address.
#include <QString>

#include <optional>

namespace sendo {

// Host byte order.
std::optional<quint32> parseDottedIPv4(const QString &text);
std::optional<quint32> resolveIPv4(const QString &host);

}  // namespace sendo
