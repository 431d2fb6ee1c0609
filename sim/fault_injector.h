#pragma once
// Faults that the scenario or a test puts on a target. A target names what a
// module serves: "exam:queryPaper" (one command), "exam:*" (every command),
// "exam:wsdl" (the service description). Other modules pick their own names.
#include <rapidjson/document.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sim {

enum class FaultKind {
    None,
    Refused,     // the connection is reset right after the request was read
    Dropped,     // the connection is closed after the request, no response
    Delay,       // wait `value` ms, then answer normally
    Status,      // answer with HTTP status `value` (500 unless set)
    SoapFault,   // a soap:Fault body with HTTP 500
    Malformed,   // a cut-off XML body with HTTP 200
    Empty,       // a well-formed reply that carries no values
    Garbage,     // a body that is not what the peer expects at all
    NoService,   // a service description without the expected service
    NoPort,      // ... with the service but without the expected port
    Cut,         // full headers, then the connection closes after `value` body bytes
};

struct Fault {
    FaultKind kind = FaultKind::None;
    long long value = 0;  // milliseconds, status or bytes, by kind
    int times = -1;       // how many requests it hits; -1 = until cleared
};

// "refused", "dropped", "delay", "status", "http500", "soapFault",
// "malformed", "empty", "garbage", "noService", "noPort", "cut", "none".
// Throws std::invalid_argument on anything else.
FaultKind parseFaultKind(const std::string &name);
std::string faultKindName(FaultKind kind);

// A fault written in JSON: a kind name ("dropped"), or an object
// {"kind": "delay", "ms": 300, "times": 1}; "ms", "status", "bytes" and
// "value" all set `value`. Throws std::invalid_argument.
Fault faultFromJson(const rapidjson::Value &v);

class FaultInjector {
public:
    void set(const std::string &target, Fault fault);
    void clear(const std::string &target);
    void clearAll();

    // The fault for `target` (falling back to `wildcard`, if given), used up
    // by one when it has a count. Nothing when neither is set.
    std::optional<Fault> take(const std::string &target, const std::string &wildcard = {});

private:
    std::optional<Fault> takeLocked(const std::string &target);
    std::mutex m_mutex;
    std::map<std::string, Fault> m_faults;
};

}  // namespace sim
