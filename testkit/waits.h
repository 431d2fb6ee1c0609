#pragma once
// Waiting on an event in a test: a condition polled until it holds, with a
// generous bound, never a fixed delay.
#include <functional>

namespace testkit {

// Polls `done` every 50 ms until it holds (true) or `ms` pass (false),
// without an event loop (for servers and processes).
bool waitUntil(const std::function<bool()> &done, int ms);

// The same while this thread's events are delivered (for windows, sockets
// and pages of the test's own process); between checks the thread sleeps
// in the event loop, so other processes keep the processor.
bool pumpUntil(const std::function<bool()> &done, int ms);

}  // namespace testkit
