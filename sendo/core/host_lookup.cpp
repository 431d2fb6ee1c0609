/*
 * Turns a host text into an IPv4 number, using a worker thread and a nested event loop only when
 * the text is not already a dotted address.
 */
#include "sendo/core/host_lookup.h"

#include <QEventLoop>
#include <QMetaObject>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>

namespace sendo {

std::optional<quint32> parseDottedIPv4(const QString &text)
{
    in_addr a {};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1 || text.count(QLatin1Char('.')) != 3)
        return std::nullopt;
    return ntohl(a.s_addr);
}

std::optional<quint32> resolveIPv4(const QString &host)
{
    if (host.isEmpty())
        return std::nullopt;
    if (auto dotted = parseDottedIPv4(host))
        return dotted;
    struct Answer
    {
        std::atomic<bool> done{false};
        std::optional<quint32> address;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    const QByteArray name = host.toUtf8();
    // The worker refers to the local loop, so it must be joined before this function returns.
    std::thread worker([answer, name, &loop] {
        addrinfo hints {};
        // Restricting the family to IPv4 makes the sockaddr_in cast below valid.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *list = nullptr;
        if (::getaddrinfo(name.constData(), nullptr, &hints, &list) == 0 && list) {
            answer->address = ntohl(reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr.s_addr);
            ::freeaddrinfo(list);
        }
        answer->done = true;
        // Queued, so the exit runs in the loop's thread and is not lost if the look-up ends before
        // exec starts. Code 1 tells it from a quit.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.exit(1); }, Qt::QueuedConnection);
    });
    // A quit of the application ends this loop too; the look-up is then
    // waited for but its answer is not taken.
    const int rc = loop.exec();
    worker.join();
    if (rc != 1 || !answer->done)
        return std::nullopt;
    // Still empty when the look-up itself failed.
    return answer->address;
}

}  // namespace sendo
