/*
 * Finds the handler for a request, applies the faults that do not depend on the content served,
 * and fills address placeholders into texts. Routes are read without a lock during dispatch, so
 * the table must be complete before the servers listen. Delays wait on a condition variable that
 * beginStop() wakes, which keeps a sleeping handler from holding up a shutdown.
 */
#include "sim/sim_context.h"

#include "sim/connection_control.h"

#include <chrono>

namespace sim {

PathMatcher exactPath(std::string path)
{
    return [path = std::move(path)](const std::string &p) { return p == path; };
}

// A path shorter than the prefix simply compares unequal; the prefix alone, such as "/pictures/",
// does match.
PathMatcher prefixPath(std::string prefix)
{
    return [prefix = std::move(prefix)](const std::string &p) { return p.compare(0, prefix.size(), prefix) == 0; };
}

SimContext::SimContext(httplib::Server &http, httplib::Server &https, ScenarioStore &scenario,
                       CallRecorder &recorder, FaultInjector &faults)
    : m_http(http), m_https(https), m_scenario(scenario), m_recorder(recorder), m_faults(faults)
{
}

void SimContext::addRoute(unsigned listeners, std::string method, PathMatcher match, Handler handler)
{
    m_routes.push_back({listeners, std::move(method), std::move(match), std::move(handler)});
}

void SimContext::dispatch(unsigned listener, const httplib::Request &req, httplib::Response &res) const
{
    // HEAD is answered by the GET handler; the server leaves the body out.
    const std::string method = req.method == "HEAD" ? std::string("GET") : req.method;
    bool pathKnown = false;
    for (const auto &r : m_routes) {
        // Listeners are bits: kBothListeners (3) & kHttps (2) is nonzero, while a kHttp route is
        // skipped for HTTPS before its path can count as known.
        if (!(r.listeners & listener) || !r.match(req.path))
            continue;
        pathKnown = true;
        if (r.method == method) {
            r.handler(req, res);
            return;
        }
    }
    // A path that matched under another method gives 405, as a PUT to /sim/status over HTTP does;
    // a path no route matched gives 404.
    res.status = pathKnown ? 405 : 404;
    res.set_content(pathKnown ? "method not allowed\n" : "not found\n", "text/plain; charset=utf-8");
}

bool SimContext::sleepFor(long long ms)
{
    std::unique_lock lock(m_stopMutex);
    // wait_for returns the flag's final value, hence the negation: true after the full time, false
    // once stopping. If the stop has already begun it returns false without waiting.
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void SimContext::beginStop()
{
    {
        // Setting the flag under the mutex ensures that a sleeper between checking it and starting
        // to wait does not miss the notification.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
}

void SimContext::resetStop()
{
    std::lock_guard lock(m_stopMutex);
    m_stopping = false;
}

bool SimContext::applyConnectionFault(const Fault &fault, const httplib::Request &req, httplib::Response &res)
{
    switch (fault.kind) {
    case FaultKind::Refused:
    case FaultKind::Dropped:
        if (abortConnection(req, fault.kind == FaultKind::Refused))
            return true;
        // Could not get hold of the connection: fail loudly rather than answer.
        res.status = 500;
        res.set_content("simulator: connection not found for fault\n", "text/plain");
        return true;
    case FaultKind::Delay:
        // A delay cut short by the stop drops the connection, and the true result keeps the
        // handler from answering. After a full delay the handler goes on as normal.
        if (!sleepFor(fault.value)) {
            abortConnection(req, false);
            return true;
        }
        return false;
    case FaultKind::Status:
        // A value of 503 is sent as status 503; zero or a negative value falls back to 500. The
        // body is the same for each status.
        res.status = fault.value > 0 ? int(fault.value) : 500;
        res.set_content("<html><body><h1>Internal Server Error</h1></body></html>", "text/html; charset=utf-8");
        return true;
    default:
        return false;
    }
}

std::optional<std::string> SimAddresses::placeholder(const std::string &name) const
{
    if (name == "httpBase")
        return httpBase();
    if (name == "httpsBase")
        return httpsBase();
    if (name == "host")
        return host;
    if (name == "httpPort")
        return std::to_string(httpPort);
    if (name == "httpsPort")
        return std::to_string(httpsPort);
    return std::nullopt;
}

// For "a${host}b" the marker opens at 1 and closes at 7, so value("host") is called and scanning
// resumes at 8. Inserted text is not scanned again, so a value containing "${" cannot cause a
// loop.
std::string fillPlaceholders(const std::string &text, const std::function<std::string(const std::string &)> &value)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find("${", pos);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
        if (close == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        out += value(text.substr(open + 2, close - open - 2));
        pos = close + 1;
    }
    return out;
}

}  // namespace sim
