/*
 * Connects to a listener until a connection is refused and keeps the descriptors open, so that the
 * queue stays full until release().
 */
#include "testkit/listen_queue.h"

#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testkit {

FilledQueue::FilledQueue(const QString &socketPath, int most)
{
    const QByteArray name = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero, which the zeroed address supplies.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    for (int i = 0; i < most; ++i) {
        // Not blocking: a full queue refuses at once instead of waiting.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Running out of descriptors is not a refusal, so full() stays false.
        if (fd < 0)
            return;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            m_refused = true;
            return;
        }
        m_fds.push_back(fd);
    }
}

void FilledQueue::release()
{
    // Emptied afterwards, so the destructor closes nothing twice.
    for (int fd : m_fds)
        ::close(fd);
    m_fds.clear();
}

}  // namespace testkit
