#pragma once
// The learning site and the browser's update server, served by both the HTTP
// and the HTTPS server for whatever host a request names (clients map the
// academy's host names to loopback):
//
//   /learning/<file>          pages of the learning site (site/learning/)
//   /.<anything>/<file>       the same pages under a path that looks like a
//                             host name ("/.academy.morvane.com/...")
//   /update/norb/<file>       update manifests and the update page (site/update/)
//
// Text files (.html, .htm, .js, .json, .css) have ${...} filled in:
// ${trustedHost}, ${longHost}, ${otherHost}, ${spoofHost}, ${trustedDomain},
// ${httpBase}, ${httpsBase}, ${host}, ${httpPort}, ${httpsPort}, and
// ${pad:N} (N letters "x"). A file "<name>.redirect" holding a path answers
// <name> with 302 to that path.
//
// Scenario section "learning" (all optional):
//   "files":  {"/update/norb/mine.json": {"text": "..."} | {"base64": "..."}}
//             served before the site's own files, at any path listed
//   "hosts":  {"trustedHost": "...", ...} replaces the names above
//
// The site folder is sim/learning/site, or $ACADEMY_SIM_LEARNING_SITE.
// Calls are recorded as service "learning", command "GET", args
// {path, Host, User-Agent}. Fault targets "learning:<path>", "learning:*".
#include "sim/sim_module.h"

#include <string>

namespace sim::learning {

// Host names the site's pages link to, unless the scenario replaces them.
inline constexpr char kTrustedDomain[] = "academy.morvane.com";
inline constexpr char kTrustedHost[] = "www.academy.morvane.com";
inline constexpr char kLongHost[] = "abcdefghijklmnop.academy.morvane.com";  // a 16-character label
inline constexpr char kOtherHost[] = "other.example";
inline constexpr char kSpoofHost[] = "x.example";

// Where the site's files are.
std::string siteDir();

class LearningSiteModule final : public SimModule {
public:
    void install(SimContext &ctx) override;

private:
    void serve(const httplib::Request &req, httplib::Response &res);

    SimContext *m_ctx = nullptr;
};

}  // namespace sim::learning
