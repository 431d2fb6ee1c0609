/*
 * Answers course task requests from the loaded scenario, or with built-in replies where it scripts
 * none. install keeps the context and routes GET and POST to serve, which records the call, takes
 * a fault, checks method and token and then picks a reply. nextIndex gives the position in a reply
 * list from counters that handler threads share under m_mutex. install has to run before the first
 * request, as the others work through m_ctx.
 */
#include "sim/course/course_service.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sim::course {

namespace {

constexpr const char *kPath = "/interfaces/opn_elearn.ashx";
constexpr const char *kJson = "application/json; charset=utf-8";

std::string toJson(const rapidjson::Value &v)
{
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v.Accept(w);
    return buf.GetString();
}

// Quotes and escapes s, so a course id that holds a quotation mark still fits into the
// hand-written JSON of defaultTask.
std::string jsonString(const std::string &s)
{
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.String(s.c_str(), rapidjson::SizeType(s.size()));
    return buf.GetString();
}

std::string defaultTask(const std::string &courseId, int httpsPort)
{
    return std::string("{\"errcode\":0,\"items\":[{\"nid\":1,\"courseid\":") + jsonString(courseId)
        + ",\"cname\":\"测试课程\",\"pformat\":\"<vspath>/<cid:4>/<ver>/<filename>\",\"nstatus\":1,\"ntype\":1,"
          "\"style\":0,\"ver\":0,\"saddr\":\"127.0.0.1\",\"sport\":"
        + std::to_string(httpsPort) + ",\"spath\":\"files\",\"spid\":1}]}";
}

}  // namespace

void CourseServiceModule::install(SimContext &ctx)
{
    m_ctx = &ctx;
    for (const char *method : {"GET", "POST"})
        ctx.addRoute(kHttps, method, exactPath(kPath), [this](const auto &req, auto &res) { serve(req, res); });
}

// Returns the zero-based position of this call: 0, 1, 2 for three calls of one cmd. A changed
// generation clears the counts of every cmd, so new lists start at their first reply.
std::size_t CourseServiceModule::nextIndex(const std::string &cmd)
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t generation = m_ctx->scenario().generation();
    if (generation != m_generation) {
        m_generation = generation;
        m_counts.clear();
    }
    return m_counts[cmd]++;
}

void CourseServiceModule::serve(const httplib::Request &req, httplib::Response &res)
{
    const std::string cmd = req.get_param_value("cmd");
    const std::string token = req.get_param_value("token");
    const std::string agent = req.get_header_value("User-Agent");
    if (cmd != "14" && cmd != "15" && cmd != "16") {
        m_ctx->recorder().record({"course", cmd, {req.method}});
        res.status = 400;
        res.set_content("{\"errcode\":-1,\"errmsg\":\"unknown cmd\"}", kJson);
        return;
    }
    if (cmd == "14")
        m_ctx->recorder().record({"course", cmd, {req.get_param_value("courseid"), token, agent}});
    else
        m_ctx->recorder().record({"course", cmd, {req.get_param_value("nid"), token, req.body, agent}});

    // Taken before the method and token checks, so a call that would be rejected uses up a fault
    // too. A fault that applyConnectionFault does not handle leaves the normal reply in place.
    if (const auto fault = m_ctx->faults().take("course:" + cmd, "course:*");
        fault && m_ctx->applyConnectionFault(*fault, req, res))
        return;
    // cmd 14 needs GET, the others POST: 16 sent by GET makes this false != true, hence 405.
    if ((cmd == "14") != (req.method == "GET")) {
        res.status = 405;
        res.set_content("{\"errcode\":-1,\"errmsg\":\"method not allowed\"}", kJson);
        return;
    }

    // Calls with a wrong method have returned already and do not move the position; calls with a
    // wrong token do.
    const std::size_t index = nextIndex(cmd);
    const auto doc = m_ctx->scenario().current();
    const rapidjson::Value *section = doc ? objectMember(*doc, "course") : nullptr;
    if (section && section->HasMember("token") && (*section)["token"].IsString()
        && token != (*section)["token"].GetString()) {
        res.set_content("{\"errcode\":-2,\"errmsg\":\"token invalid\"}", kJson);
        return;
    }

    const std::string key = "cmd" + cmd;
    const rapidjson::Value *script = nullptr;
    if (section && section->HasMember(key.c_str())) {
        const rapidjson::Value &v = (*section)[key.c_str()];
        // The index is capped at the last element: with two replies, calls 0, 1, 2 get elements 0,
        // 1, 1. An empty list or another JSON type leaves script null, and the default answers.
        if (v.IsArray() && !v.Empty())
            script = &v[std::min<rapidjson::SizeType>(rapidjson::SizeType(index), v.Size() - 1)];
        else if (v.IsObject())
            script = &v;
    }
    if (!script) {
        res.set_content(cmd == "14" ? defaultTask(req.get_param_value("courseid"), m_ctx->addresses().httpsPort)
                                    : std::string("{\"errcode\":0}"),
                        kJson);
        return;
    }
    if (script->HasMember("delay") && (*script)["delay"].IsInt64() && !m_ctx->sleepFor((*script)["delay"].GetInt64()))
        return;
    res.status = script->HasMember("status") && (*script)["status"].IsInt() ? (*script)["status"].GetInt() : 200;
    if (const std::string location = stringMember(*script, "redirect"); !location.empty()) {
        // Clients do not follow Location on a 200, given or assumed, so it becomes 302; another
        // scripted status stays.
        if (res.status == 200)
            res.status = 302;
        res.set_header("Location", location);
    }
    if (script->HasMember("body")) {
        const rapidjson::Value &body = (*script)["body"];
        res.set_content(body.IsString() ? std::string(body.GetString(), body.GetStringLength()) : toJson(body), kJson);
    }
}

}  // namespace sim::course

SIM_REGISTER_MODULE(course, sim::course::CourseServiceModule)
