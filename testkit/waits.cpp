/*
 * Blocks the calling thread until a condition holds or time runs out, either sleeping between
 * checks or running a nested event loop.
 */
#include "testkit/waits.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

namespace testkit {

bool waitUntil(const std::function<bool()> &done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // Checked only after done() fails, so a 120 ms limit gives up near 150 ms.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool pumpUntil(const std::function<bool()> &done, int ms)
{
    // A condition that already holds returns before any event is delivered.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll, deadline;
    bool ok = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            ok = true;
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    deadline.setSingleShot(true);
    deadline.start(ms);
    loop.exec();
    // The last check catches a condition met after the final poll.
    return ok || done();
}

}  // namespace testkit
