#pragma once
// Every call a module receives, in arrival order, for tests to read back.
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct RecordedCall {
    std::string service;            // "exam", "exam.wsdl", ...
    std::string command;            // the exam command, or what the module names
    std::vector<std::string> args;  // UTF-8, in order (without the command)

    bool operator==(const RecordedCall &) const = default;
};

class CallRecorder {
public:
    void record(RecordedCall call);
    // All calls, or only those of one service.
    std::vector<RecordedCall> calls(const std::string &service = {}) const;
    void clear();
    // [{"service":..,"command":..,"args":[..]}, ...]
    std::string toJson(const std::string &service = {}) const;

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedCall> m_calls;
};

}  // namespace sim
