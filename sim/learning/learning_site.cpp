/*
 * Answers GET requests for learning pages and update files from the scenario or from a folder on
 * disk. The route accepts a path that siteRelative can map or that the current scenario lists.
 * serve then records the call, applies a pending fault, and tries the scenario's entry, a
 * ".redirect" file and the plain file, in that order. Text passes through a Filler built anew for
 * each request, so a newly loaded scenario takes effect without reinstalling the route.
 */
#include "sim/learning/learning_site.h"

#include "common/crypto.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace sim::learning {
namespace {

namespace fs = std::filesystem;

const rapidjson::Value *learningSection(const rapidjson::Document &doc) { return objectMember(doc, "learning"); }

const rapidjson::Value *scenarioFile(const rapidjson::Document &doc, const std::string &path)
{
    const rapidjson::Value *section = learningSection(doc);
    const rapidjson::Value *files = section ? objectMember(*section, "files") : nullptr;
    return files ? objectMember(*files, path.c_str()) : nullptr;
}

bool hasPrefix(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool hasSuffix(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The site file a request path names, relative to the site folder; empty
// when the path is not the site's or tries to leave its folder.
std::string siteRelative(const std::string &path)
{
    std::string rel;
    if (hasPrefix(path, "/learning/")) {
        rel = "learning/" + path.substr(10);
    } else if (hasPrefix(path, "/update/norb/")) {
        rel = "update/" + path.substr(13);
    } else if (hasPrefix(path, "/.")) {
        // The search starts after "/.", so the first folder is dropped whatever its name:
        // "/.academy.morvane.com/frame.html" becomes "learning/frame.html".
        const size_t slash = path.find('/', 2);
        if (slash == std::string::npos)
            return {};
        rel = "learning/" + path.substr(slash + 1);
    } else {
        return {};
    }
    // rel starts with "learning/" or "update/" here, so back() has a character to read. A bare
    // "/learning/" ends in a slash and is turned down, as there is no folder index.
    if (rel.find("..") != std::string::npos || rel.find("//") != std::string::npos || rel.find('\\') != std::string::npos
        || rel.back() == '/')
        return {};
    for (const char c : rel)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_'))
            return {};
    return rel;
}

std::optional<std::string> readWhole(const fs::path &file)
{
    // With the error code a missing file or a folder yields nullopt instead of an exception. An
    // empty file still yields an empty string, which callers must tell apart from nullopt.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string contentType(const std::string &path)
{
    if (hasSuffix(path, ".html") || hasSuffix(path, ".htm"))
        return "text/html; charset=utf-8";
    if (hasSuffix(path, ".js"))
        return "application/javascript; charset=utf-8";
    if (hasSuffix(path, ".json"))
        return "application/json";
    if (hasSuffix(path, ".css"))
        return "text/css; charset=utf-8";
    if (hasSuffix(path, ".txt"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Decides whether placeholders are filled in. The match is case-sensitive, and other files go out
// byte for byte, so binary data containing "${" is not altered.
bool isText(const std::string &path)
{
    for (const char *ext : {".html", ".htm", ".js", ".json", ".css", ".txt"})
        if (hasSuffix(path, ext))
            return true;
    return false;
}

// Keeps a reference to the addresses and a pointer into the scenario document, so it must not
// outlive either.
class Filler
{
public:
    Filler(const rapidjson::Document &doc, const SimAddresses &addresses) : m_addresses(addresses)
    {
        const rapidjson::Value *section = learningSection(doc);
        m_hosts = section ? objectMember(*section, "hosts") : nullptr;
    }

    std::string fill(const std::string &text) const
    {
        return fillPlaceholders(text, [this](const std::string &name) { return value(name); });
    }

private:
    std::string host(const char *name, const char *fallback) const
    {
        return m_hosts ? stringMember(*m_hosts, name, fallback) : std::string(fallback);
    }

    std::string value(const std::string &name) const
    {
        if (name == "trustedHost")
            return host("trustedHost", kTrustedHost);
        if (name == "longHost")
            return host("longHost", kLongHost);
        if (name == "otherHost")
            return host("otherHost", kOtherHost);
        if (name == "spoofHost")
            return host("spoofHost", kSpoofHost);
        if (name == "trustedDomain")
            return host("trustedDomain", kTrustedDomain);
        if (auto v = m_addresses.placeholder(name))
            return *v;
        if (hasPrefix(name, "pad:")) {
            // "pad:3" gives "xxx". Text that is no number, zero, a negative number or anything
            // above 16777216 gives an empty string.
            const long n = std::strtol(name.c_str() + 4, nullptr, 10);
            return std::string(size_t(n > 0 && n <= (1L << 24) ? n : 0), 'x');
        }
        // An unknown name is put back as it was written, which leaves the mistake visible in the
        // served text.
        return "${" + name + "}";
    }

    const SimAddresses &m_addresses;
    const rapidjson::Value *m_hosts = nullptr;
};

}  // namespace

std::string siteDir()
{
    // A variable that is set but empty counts as unset, and the path built into the program is
    // used.
    if (const char *dir = std::getenv("ACADEMY_SIM_LEARNING_SITE"); dir && *dir)
        return dir;
    return ACADEMY_SIM_LEARNING_SITE_DIR;
}

void LearningSiteModule::install(SimContext &ctx)
{
    m_ctx = &ctx;
    // A mappable path matches even if no such file exists, so serve gives the 404 itself. Scenario
    // paths are looked up per request because the scenario can change after install.
    auto mine = [this](const std::string &path) {
        if (!siteRelative(path).empty())
            return true;
        const auto doc = m_ctx->scenario().current();
        return doc && scenarioFile(*doc, path) != nullptr;
    };
    ctx.addRoute(kBothListeners, "GET", mine,
                 [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); });
}

void LearningSiteModule::serve(const httplib::Request &req, httplib::Response &res)
{
    const std::string &path = req.path;
    m_ctx->recorder().record({"learning", "GET", {path, req.get_header_value("Host"), req.get_header_value("User-Agent")}});
    // take has already used up one hit here, even when applyConnectionFault returns false and the
    // request goes on to a normal answer.
    if (auto fault = m_ctx->faults().take("learning:" + path, "learning:*")) {
        if (m_ctx->applyConnectionFault(*fault, req, res))
            return;
    }

    const auto doc = m_ctx->scenario().current();
    static const rapidjson::Document empty;
    const rapidjson::Document &scenario = doc ? *doc : empty;
    const Filler filler(scenario, m_ctx->addresses());

    if (const rapidjson::Value *entry = scenarioFile(scenario, path)) {
        // "base64" wins over "text" if an entry has both, and its decoded bytes are sent without
        // filling in placeholders.
        if (auto m = entry->FindMember("base64"); m != entry->MemberEnd() && m->value.IsString()) {
            try {
                const QByteArray raw = suite::crypto::base64Decode(QByteArray(m->value.GetString()));
                res.set_content(std::string(raw.constData(), size_t(raw.size())), contentType(path));
            } catch (const suite::crypto::CryptoError &) {
                res.status = 500;
                res.set_content("the scenario's base64 for " + path + " is not Base64", "text/plain");
            }
            return;
        }
        res.set_content(filler.fill(stringMember(*entry, "text")), contentType(path));
        return;
    }

    const std::string rel = siteRelative(path);
    const fs::path file = fs::path(siteDir()) / rel;
    // The redirect is checked first, so "moved.json.redirect" hides a "moved.json" beside it. The
    // target may contain placeholders.
    if (const auto target = readWhole(file.string() + ".redirect")) {
        std::string location = filler.fill(*target);
        // Editors usually end a file with a newline, which must not get into a header value.
        while (!location.empty() && (location.back() == '\n' || location.back() == '\r' || location.back() == ' '))
            location.pop_back();
        res.status = 302;
        res.set_header("Location", location);
        return;
    }
    const auto body = readWhole(file);
    if (!body) {
        res.status = 404;
        res.set_content("<!DOCTYPE html><title>404</title><p>Not found.</p>", "text/html; charset=utf-8");
        return;
    }
    res.set_content(isText(rel) ? filler.fill(*body) : *body, contentType(rel));
}

}  // namespace sim::learning

SIM_REGISTER_MODULE(learning, sim::learning::LearningSiteModule)
