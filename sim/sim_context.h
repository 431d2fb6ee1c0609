#pragma once
// What a simulator module gets to install itself: the two servers, the
// scenario, the call recorder, the fault injector and a route table shared by
// all modules.
#include "sim/call_recorder.h"
#include "sim/fault_injector.h"
#include "sim/scenario_store.h"

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum Listener : unsigned { kHttp = 1, kHttps = 2, kBothListeners = 3 };

using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
using PathMatcher = std::function<bool(const std::string &path)>;

PathMatcher exactPath(std::string path);
PathMatcher prefixPath(std::string prefix);

struct SimAddresses {
    std::string host;     // the loopback address both servers listen on
    int httpPort = 0;
    int httpsPort = 0;
    std::string caFile;   // PEM of the test CA that signed the HTTPS certificate
    std::string stateDir;

    // host:port as it goes into a URL (IPv6 addresses in brackets).
    std::string authority(int port) const
    {
        return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
    std::string httpBase() const { return "http://" + authority(httpPort); }
    std::string httpsBase() const { return "https://" + authority(httpsPort); }
    // The value of a scenario text's address placeholder ("httpBase",
    // "httpsBase", "host", "httpPort", "httpsPort"); nothing for other names.
    std::optional<std::string> placeholder(const std::string &name) const;
};

// Replaces every "${name}" in `text` by value(name); an unclosed "${" stays.
std::string fillPlaceholders(const std::string &text, const std::function<std::string(const std::string &)> &value);

class SimContext {
public:
    SimContext(httplib::Server &http, httplib::Server &https, ScenarioStore &scenario, CallRecorder &recorder,
               FaultInjector &faults);

    httplib::Server &http() { return m_http; }
    httplib::Server &https() { return m_https; }  // an httplib::SSLServer
    ScenarioStore &scenario() { return m_scenario; }
    CallRecorder &recorder() { return m_recorder; }
    FaultInjector &faults() { return m_faults; }
    const SimAddresses &addresses() const { return m_addresses; }

    // Routes are tried in the order they were added; the first whose method
    // and path match answers. Add them from SimModule::install only.
    void addRoute(unsigned listeners, std::string method, PathMatcher match, Handler handler);

    // Sleeps up to `ms`, returning early (false) when the servers stop.
    bool sleepFor(long long ms);

    // The part of a fault that does not depend on what is served: refused,
    // dropped, delay and status. Returns true when the request has been dealt
    // with (the handler must not answer), false when the handler answers as
    // usual (no fault, or after a delay) or must deal with the kind itself.
    bool applyConnectionFault(const Fault &fault, const httplib::Request &req, httplib::Response &res);

    // Internal to SimServer.
    struct Route {
        unsigned listeners;
        std::string method;
        PathMatcher match;
        Handler handler;
    };
    void setAddresses(SimAddresses a) { m_addresses = std::move(a); }
    void dispatch(unsigned listener, const httplib::Request &req, httplib::Response &res) const;
    void beginStop();
    void resetStop();

private:
    httplib::Server &m_http;
    httplib::Server &m_https;
    ScenarioStore &m_scenario;
    CallRecorder &m_recorder;
    FaultInjector &m_faults;
    SimAddresses m_addresses;
    std::vector<Route> m_routes;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
};

}  // namespace sim
