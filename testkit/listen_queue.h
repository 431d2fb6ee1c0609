#pragma once
// Fills the connection queue of a Unix socket's listener that does not
// accept (a stopped program): connections are made until the queue takes
// no more. They stay queued until the object goes (or release()).
//
//   testkit::FilledQueue queue(path);
//   ASSERT_TRUE(queue.full());
#include <QString>

#include <vector>

namespace testkit {

class FilledQueue
{
public:
    explicit FilledQueue(const QString &socketPath, int most = 1000);
    ~FilledQueue() { release(); }
    FilledQueue(const FilledQueue &) = delete;
    FilledQueue &operator=(const FilledQueue &) = delete;

    // Some connections were queued, and then one more was refused.
    bool full() const { return !m_fds.empty() && m_refused; }
    int queued() const { return int(m_fds.size()); }
    // Closes the queued connections.
    void release();

private:
    std::vector<int> m_fds;
    bool m_refused = false;
};

}  // namespace testkit
