#pragma once
// The academy simulator: an HTTP and an HTTPS server on loopback that every
// registered module (exam web service, ...) adds its routes to, plus the
// control routes under /sim/ for a simulator running as a separate process.
//
// In-process use from a test:
//     sim::SimServer server;            // free ports, temporary state folder
//     server.loadScenarioText(R"({"exam": {...}})");
//     server.start();
//     ... server.httpPort(), server.caFile(), server.calls("exam") ...
#include "sim/call_recorder.h"
#include "sim/fault_injector.h"
#include "sim/scenario_store.h"
#include "sim/sim_context.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace sim {

class SimModule;

struct SimError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SimOptions {
    std::string host = "127.0.0.1";  // loopback only
    int httpPort = 0;                // 0 = a free port
    int httpsPort = 0;
    std::string stateDir;            // empty = a temporary folder removed at destruction
    std::string scenarioPath;        // empty = an empty scenario
    // Further host names the HTTPS certificate is valid for (a client that
    // maps them to loopback, say a browser with host-resolver rules).
    std::vector<std::string> dnsNames;
};

class SimServer {
public:
    explicit SimServer(SimOptions options = {});
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Writes the test CA, binds both servers, installs the modules and starts
    // serving on background threads. Throws SimError (or ScenarioError).
    void start();
    // Stops both servers and waits for their threads; delayed answers in
    // progress are cut short. start() may be called again afterwards.
    void stop();
    bool running() const { return m_running; }

    const std::string &host() const { return m_addresses.host; }
    int httpPort() const { return m_addresses.httpPort; }
    int httpsPort() const { return m_addresses.httpsPort; }
    std::string caFile() const { return m_addresses.caFile; }
    std::string stateDir() const { return m_addresses.stateDir; }
    const SimAddresses &addresses() const { return m_addresses; }
    // "127.0.0.1:port" of the HTTP server: what the exam client calls its server host.
    std::string httpHostPort() const { return m_addresses.authority(m_addresses.httpPort); }

    void loadScenario(const std::string &path) { m_scenario.loadFile(path); }
    void loadScenarioText(const std::string &json) { m_scenario.loadText(json); }

    std::vector<RecordedCall> calls(const std::string &service = {}) const { return m_recorder.calls(service); }
    void clearCalls() { m_recorder.clear(); }

    void setFault(const std::string &target, Fault fault) { m_faults.set(target, fault); }
    void clearFault(const std::string &target) { m_faults.clear(target); }
    void clearFaults() { m_faults.clearAll(); }

    ScenarioStore &scenario() { return m_scenario; }
    CallRecorder &recorder() { return m_recorder; }
    FaultInjector &faults() { return m_faults; }

private:
    void installControlRoutes();
    void prepareStateDir();

    SimOptions m_options;
    SimAddresses m_addresses;
    std::string m_tempStateDir;
    ScenarioStore m_scenario;
    CallRecorder m_recorder;
    FaultInjector m_faults;
    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<httplib::SSLServer> m_https;
    std::unique_ptr<SimContext> m_context;
    std::vector<std::unique_ptr<SimModule>> m_modules;
    std::thread m_httpThread;
    std::thread m_httpsThread;
    bool m_running = false;
};

}  // namespace sim
