/*
 * Keeps the simulator's calls in the order they were recorded, behind one mutex, and hands out
 * copies, so a caller can examine them while recording goes on.
 */
#include "sim/call_recorder.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sim {

void CallRecorder::record(RecordedCall call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

std::vector<RecordedCall> CallRecorder::calls(const std::string &service) const
{
    std::lock_guard lock(m_mutex);
    // An empty name selects the calls of all services.
    if (service.empty())
        return m_calls;
    std::vector<RecordedCall> out;
    for (const auto &c : m_calls)
        if (c.service == service)
            out.push_back(c);
    return out;
}

void CallRecorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::string CallRecorder::toJson(const std::string &service) const
{
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartArray();
    // calls() takes the lock itself and returns a copy, so the JSON is written without holding the
    // mutex.
    for (const auto &c : calls(service)) {
        w.StartObject();
        w.Key("service");
        // Passing the length keeps text with embedded NUL bytes whole.
        w.String(c.service.c_str(), rapidjson::SizeType(c.service.size()));
        w.Key("command");
        w.String(c.command.c_str(), rapidjson::SizeType(c.command.size()));
        w.Key("args");
        w.StartArray();
        for (const auto &a : c.args)
            w.String(a.c_str(), rapidjson::SizeType(a.size()));
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    return {buf.GetString(), buf.GetSize()};
}

}  // namespace sim
