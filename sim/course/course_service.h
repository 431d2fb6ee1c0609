#pragma once
// The course task service of the uploader, on the HTTPS listener only:
// "/interfaces/opn_elearn.ashx" with cmd=14 (GET, the course's upload task),
// cmd=16 (POST, the resource report) and cmd=15 (POST, the completion
// report). Replies are scripted by the scenario:
//
//   "course": {
//     "token": "t0k",          // optional: another token gets {"errcode": -2, ...}
//     "cmd14": R or [R, ...],  // a list is answered in order, its last reply repeating
//     "cmd16": R or [R, ...],
//     "cmd15": R or [R, ...]
//   }
//   R = {"status": 200, "body": <JSON value, or a string sent as it is>,
//        "redirect": "https://...", "delay": ms}
//
// "redirect" answers 302 (or "status") with that Location. Without a script,
// cmd=14 answers one item for the asked course id:
//   {"errcode":0,"items":[{"nid":1,"courseid":<courseid>,"cname":"测试课程",
//     "pformat":"<vspath>/<cid:4>/<ver>/<filename>","nstatus":1,"ntype":1,
//     "style":0,"ver":0,"saddr":"127.0.0.1","sport":<the HTTPS port>,
//     "spath":"files","spid":1}]}
// and cmd=15 and cmd=16 answer {"errcode":0}. Counts restart with each new
// scenario.
//
// Calls are recorded as service "course", command "14", "15" or "16", args
// {courseid, token, User-Agent} for 14 and {nid, token, body, User-Agent}
// for 15 and 16. A wrong method is 405, another cmd 400. Fault targets
// "course:14", "course:15", "course:16", falling back to "course:*"
// ("refused", "dropped", "delay", "status").
#include "sim/sim_module.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace sim::course {

class CourseServiceModule final : public SimModule {
public:
    void install(SimContext &ctx) override;

private:
    void serve(const httplib::Request &req, httplib::Response &res);
    // How many times `cmd` was called under the current scenario, counting
    // this call.
    std::size_t nextIndex(const std::string &cmd);

    SimContext *m_ctx = nullptr;
    std::mutex m_mutex;
    std::uint64_t m_generation = 0;
    std::map<std::string, std::size_t> m_counts;
};

}  // namespace sim::course
