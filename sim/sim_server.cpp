/*
 * Runs the HTTP and HTTPS servers and ties their lifetime to the modules and the shared context.
 * start() prepares the state folder, scenario and certificates, binds both ports, lets the control
 * routes and modules fill the route table, and only then starts the two listening threads. Each
 * request goes through a catch-all handler to SimContext::dispatch(). stop() undoes this in
 * reverse: it wakes delayed handlers, joins the threads, then frees what the handlers used.
 * Addresses, scenario, recorded calls and faults belong to the server object and survive a
 * restart.
 */
#include "sim/sim_server.h"

#include "sim/sim_module.h"
#include "sim/test_ca.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sim {
namespace {

constexpr const char *kJson = "application/json; charset=utf-8";

// The JSON writer escapes the message, so quotes or line breaks in an exception text still give
// valid JSON.
void setJsonError(httplib::Response &res, int status, const std::string &message)
{
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("error");
    w.String(message.c_str(), rapidjson::SizeType(message.size()));
    w.EndObject();
    res.status = status;
    res.set_content(buf.GetString(), kJson);
}

bool isLoopback(const std::string &host)
{
    return host == "127.0.0.1" || host == "::1" || host == "localhost" || host.rfind("127.", 0) == 0;
}

// Routes every method to the module route table, so modules can add routes
// whose paths depend on the scenario.
void routeEverything(httplib::Server &server, SimContext &ctx, unsigned listener)
{
    // Holds the context by reference, so the context has to outlive the server threads; stop()
    // frees it after joining them.
    auto h = [&ctx, listener](const httplib::Request &req, httplib::Response &res) {
        ctx.dispatch(listener, req, res);
    };
    // httplib also sends HEAD requests to the Get handlers, so HEAD needs no registration of its
    // own.
    server.Get(".*", h);
    server.Post(".*", h);
    server.Put(".*", h);
    server.Patch(".*", h);
    server.Delete(".*", h);
    server.Options(".*", h);
}

void configure(httplib::Server &server)
{
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    // Rethrowing is the way to reach the message inside an exception_ptr. Anything not derived
    // from std::exception keeps the default text, and either way the client gets a 500.
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        res.status = 500;
        res.set_content("simulator error: " + what + "\n", "text/plain; charset=utf-8");
    });
}

// Returns the port actually bound, or a negative number on failure; with port 0 the system chooses
// one.
int bindServer(httplib::Server &server, const std::string &host, int port)
{
    if (port == 0)
        return server.bind_to_any_port(host.c_str());
    return server.bind_to_port(host.c_str(), port) ? port : -1;
}

}  // namespace

SimServer::SimServer(SimOptions options) : m_options(std::move(options))
{
    m_addresses.host = m_options.host;
    m_addresses.httpPort = m_options.httpPort;
    m_addresses.httpsPort = m_options.httpsPort;
}

SimServer::~SimServer()
{
    // The servers must be down before the folder goes, as handlers may still be using it.
    stop();
    if (!m_tempStateDir.empty()) {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error out of the
        // destructor.
        std::filesystem::remove_all(m_tempStateDir, ec);
    }
}

void SimServer::prepareStateDir()
{
    // Already set on a restart, which keeps using the folder of the first start.
    if (!m_addresses.stateDir.empty())
        return;
    if (!m_options.stateDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(m_options.stateDir, ec);
        // The folder's existence decides, not the error code.
        if (!std::filesystem::is_directory(m_options.stateDir))
            throw SimError("cannot create state folder " + m_options.stateDir);
        // Made absolute so the CA path handed to other processes does not depend on their working
        // directory.
        m_addresses.stateDir = std::filesystem::absolute(m_options.stateDir).string();
        return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "academy-sim-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, hence the writable buffer; afterwards `tmpl`
    // holds the real folder name.
    if (!mkdtemp(tmpl.data()))
        throw SimError("cannot create a temporary state folder");
    m_tempStateDir = tmpl;
    m_addresses.stateDir = tmpl;
}

void SimServer::start()
{
    if (m_running)
        return;
    if (!isLoopback(m_options.host))
        throw SimError("the simulator listens on loopback addresses only, not " + m_options.host);
    // A client that gives up while an answer is being written must not take
    // the whole process down.
    std::signal(SIGPIPE, SIG_IGN);

    prepareStateDir();
    // Generation 0 means nothing has been loaded yet. A scenario set before start(), or kept from
    // an earlier run, is not overwritten by the file.
    if (!m_options.scenarioPath.empty() && m_scenario.generation() == 0)
        m_scenario.loadFile(m_options.scenarioPath);

    TestCertificates certs;
    try {
        std::vector<std::string> names{"localhost"};
        names.insert(names.end(), m_options.dnsNames.begin(), m_options.dnsNames.end());
        certs = makeTestCertificates(names, {"127.0.0.1", "::1"});
        const std::filesystem::path dir(m_addresses.stateDir);
        m_addresses.caFile = (dir / "ca.pem").string();
        writePemFile(m_addresses.caFile, certificatePem(certs.caCert.get()));
        writePemFile((dir / "server.pem").string(), certificatePem(certs.serverCert.get()));
    } catch (const std::runtime_error &e) {
        // Rethrown as SimError so callers see one type for certificate and file problems.
        throw SimError(e.what());
    }

    m_http = std::make_unique<httplib::Server>();
    m_https = std::make_unique<httplib::SSLServer>(certs.serverCert.get(), certs.serverKey.get());
    if (!m_https->is_valid())
        throw SimError("cannot set up the HTTPS server");
    configure(*m_http);
    configure(*m_https);

    // Binding happens here, ahead of the threads, so the real ports are known before any module is
    // installed and before start() returns.
    const int httpPort = bindServer(*m_http, m_options.host, m_addresses.httpPort);
    const int httpsPort = bindServer(*m_https, m_options.host, m_addresses.httpsPort);
    if (httpPort <= 0 || httpsPort <= 0) {
        // One of the two may have been bound; releasing both frees its port and lets a later
        // stop() return at once.
        m_http.reset();
        m_https.reset();
        throw SimError("cannot listen on " + m_options.host + " (ports " + std::to_string(m_addresses.httpPort) + ", "
                       + std::to_string(m_addresses.httpsPort) + ")");
    }
    // A restart comes back on the same ports.
    m_addresses.httpPort = httpPort;
    m_addresses.httpsPort = httpsPort;

    m_context = std::make_unique<SimContext>(*m_http, *m_https, m_scenario, m_recorder, m_faults);
    // The context gets a copy, so this has to follow the assignment of the final ports and the CA
    // path.
    m_context->setAddresses(m_addresses);
    try {
        // Control routes go in first. Since the first match answers, a module route cannot take
        // over a control path and method.
        installControlRoutes();
        for (const auto &entry : registeredSimModules()) {
            auto module = entry.factory();
            module->install(*m_context);
            m_modules.push_back(std::move(module));
        }
    } catch (...) {
        // Modules go first because they may hold a pointer to the context. With m_http empty,
        // stop() then has nothing to do.
        m_modules.clear();
        m_http.reset();
        m_https.reset();
        m_context.reset();
        throw;
    }
    routeEverything(*m_http, *m_context, kHttp);
    routeEverything(*m_https, *m_context, kHttps);

    m_httpThread = std::thread([this] { m_http->listen_after_bind(); });
    m_httpsThread = std::thread([this] { m_https->listen_after_bind(); });
    // The sockets already listen; wait for the accept loops so that stop()
    // right after start() finds them.
    for (int i = 0; i < 2000 && !(m_http->is_running() && m_https->is_running()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_running = true;
}

void SimServer::stop()
{
    // Tests m_http, not m_running, so a second call, or the destructor after an explicit stop(),
    // does nothing.
    if (!m_http)
        return;
    // Comes first so that a handler in the middle of a 5000 ms delay wakes now; otherwise the
    // joins below would wait for it to finish.
    m_context->beginStop();
    m_http->stop();
    m_https->stop();
    if (m_httpThread.joinable())
        m_httpThread.join();
    if (m_httpsThread.joinable())
        m_httpsThread.join();
    // Only after both joins, since running handlers use the modules and the context. The context
    // is freed last because modules may refer to it until they are destroyed.
    m_modules.clear();
    m_http.reset();
    m_https.reset();
    m_context.reset();
    m_running = false;
}

// These routes are added for the HTTP listener alone, so a client can reach them without trusting
// the test CA.
void SimServer::installControlRoutes()
{
    SimContext &ctx = *m_context;
    ctx.addRoute(kHttp, "GET", exactPath("/sim/status"), [this](const httplib::Request &, httplib::Response &res) {
        rapidjson::StringBuffer buf;
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        w.StartObject();
        w.Key("http_port");
        w.Int(m_addresses.httpPort);
        w.Key("https_port");
        w.Int(m_addresses.httpsPort);
        w.Key("ca_file");
        w.String(m_addresses.caFile.c_str());
        w.Key("scenario_generation");
        w.Uint64(m_scenario.generation());
        w.EndObject();
        res.set_content(buf.GetString(), kJson);
    });
    ctx.addRoute(kHttp, "POST", exactPath("/sim/scenario"), [this](const httplib::Request &req, httplib::Response &res) {
        try {
            m_scenario.loadText(req.body);
            res.set_content("{\"generation\":" + std::to_string(m_scenario.generation()) + "}", kJson);
        } catch (const ScenarioError &e) {
            // A text that is refused leaves the previous scenario and its generation in place.
            setJsonError(res, 400, e.what());
        }
    });
    ctx.addRoute(kHttp, "GET", exactPath("/sim/scenario"), [this](const httplib::Request &, httplib::Response &res) {
        rapidjson::StringBuffer buf;
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        // The temporary shared pointer lives until the end of this statement, so a scenario posted
        // meanwhile cannot free the document while it is being written out.
        m_scenario.current()->Accept(w);
        res.set_content(buf.GetString(), kJson);
    });
    ctx.addRoute(kHttp, "GET", exactPath("/sim/calls"), [this](const httplib::Request &req, httplib::Response &res) {
        res.set_content(m_recorder.toJson(req.get_param_value("service")), kJson);
    });
    ctx.addRoute(kHttp, "DELETE", exactPath("/sim/calls"), [this](const httplib::Request &, httplib::Response &res) {
        m_recorder.clear();
        res.status = 204;
    });
    // {"target": "exam:queryPaper", "kind": "delay", "ms": 5000, "times": 1};
    // kind "none" clears the target.
    ctx.addRoute(kHttp, "POST", exactPath("/sim/fault"), [this](const httplib::Request &req, httplib::Response &res) {
        rapidjson::Document d;
        d.Parse(req.body.c_str(), req.body.size());
        // The order of the tests matters: rapidjson asserts when a member is looked up on a
        // non-object or is missing, so d["target"] is reached only once both are ruled out.
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("target") || !d["target"].IsString())
            return setJsonError(res, 400, "expected {\"target\": ..., \"kind\": ...}");
        try {
            m_faults.set(d["target"].GetString(), faultFromJson(d));
            res.status = 204;
        } catch (const std::invalid_argument &e) {
            // An invalid_argument thrown while reading or setting the fault becomes a 400 with its
            // message; other exceptions go to the server's exception handler and give a 500.
            setJsonError(res, 400, e.what());
        }
    });
    ctx.addRoute(kHttp, "DELETE", exactPath("/sim/fault"), [this](const httplib::Request &, httplib::Response &res) {
        m_faults.clearAll();
        res.status = 204;
    });
}

}  // namespace sim
