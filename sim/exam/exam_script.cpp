/*
 * Finds the answer to one exam command by walking the scenario's rules in order, and remembers how
 * far each rule's list of replies has got. answer does the search and keeps the counters,
 * whenMatches tests a rule's arguments, and stepAnswer, replyArray and valueText turn the chosen
 * JSON into texts and a fault. A reply, step or "when" of the wrong shape throws, which leaves the
 * error answer to the caller.
 */
#include "sim/exam/exam_script.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

namespace sim::exam {
namespace {

// A string gives its raw text, another value its JSON text, so 7 and "7" in a scenario both match
// the argument 7.
std::string valueText(const rapidjson::Value &v)
{
    if (v.IsString())
        return {v.GetString(), v.GetStringLength()};
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v.Accept(w);
    return {buf.GetString(), buf.GetSize()};
}

std::vector<std::string> replyArray(const rapidjson::Value &v)
{
    if (!v.IsArray())
        throw std::invalid_argument("a reply is an array of texts");
    std::vector<std::string> out;
    for (const auto &e : v.GetArray())
        out.push_back(valueText(e));
    return out;
}

bool whenMatches(const rapidjson::Value &rule, const std::vector<std::string> &args)
{
    auto when = rule.FindMember("when");
    if (when == rule.MemberEnd())
        return true;
    if (!when->value.IsObject())
        throw std::invalid_argument("\"when\" must be an object of \"argN\": text");
    for (const auto &m : when->value.GetObject()) {
        const std::string key(m.name.GetString(), m.name.GetStringLength());
        // Accepts "arg" followed by digits only; "arg" alone or "arg1x" throws.
        if (key.rfind("arg", 0) != 0 || key.size() == 3 || key.find_first_not_of("0123456789", 3) != std::string::npos)
            throw std::invalid_argument("unknown \"when\" key " + key);
        // args[0] is the command, so arg0 means args[1]. A missing argument is a mismatch, not an
        // error.
        const std::size_t index = std::stoul(key.substr(3)) + 1;
        if (index >= args.size() || args[index] != valueText(m.value))
            return false;
    }
    return true;
}

// An array is a plain reply; an object may give a fault, a reply or both, and what it omits stays
// empty.
ScriptedAnswer stepAnswer(const rapidjson::Value &step)
{
    ScriptedAnswer a;
    if (step.IsArray()) {
        a.reply = replyArray(step);
        return a;
    }
    if (!step.IsObject())
        throw std::invalid_argument("a reply step is an array or an object");
    auto fault = step.FindMember("fault");
    if (fault != step.MemberEnd())
        a.fault = faultFromJson(fault->value);
    auto reply = step.FindMember("reply");
    if (reply != step.MemberEnd())
        a.reply = replyArray(reply->value);
    return a;
}

}  // namespace

ScriptedAnswer ExamScript::answer(const rapidjson::Value *exam, std::uint64_t generation,
                                  const std::vector<std::string> &args)
{
    std::lock_guard lock(m_mutex);
    // Counts are kept by rule index, which may mean another rule in a new scenario, so a new
    // generation drops them.
    if (generation != m_generation) {
        m_generation = generation;
        m_taken.clear();
    }
    const std::string command = args.empty() ? std::string() : args.front();
    if (exam) {
        auto commands = exam->FindMember("commands");
        if (commands != exam->MemberEnd() && commands->value.IsArray()) {
            const auto &rules = commands->value;
            for (rapidjson::SizeType i = 0; i < rules.Size(); ++i) {
                const auto &rule = rules[i];
                if (!rule.IsObject() || !rule.HasMember("command") || valueText(rule["command"]) != command)
                    continue;
                if (!whenMatches(rule, args))
                    continue;
                ScriptedAnswer a;
                if (rule.HasMember("replies")) {
                    const auto &steps = rule["replies"];
                    if (!steps.IsArray() || steps.Empty())
                        throw std::invalid_argument("\"replies\" must be a non-empty array");
                    // Counted per rule, not per command, so rules that differ in "when" advance
                    // separately. With two steps, taken 0, 1, 2 picks steps 0, 1, 1.
                    std::size_t &taken = m_taken[i];
                    const std::size_t at = std::min<std::size_t>(taken, steps.Size() - 1);
                    ++taken;
                    a = stepAnswer(steps[rapidjson::SizeType(at)]);
                } else if (rule.HasMember("reply")) {
                    a = stepAnswer(rule["reply"]);
                }
                if (!a.fault && rule.HasMember("fault"))
                    a.fault = faultFromJson(rule["fault"]);
                // A matching rule ends the search even when it has no reply; the answer is then
                // empty, not the default.
                return a;
            }
        }
        auto fallback = exam->FindMember("default");
        if (fallback != exam->MemberEnd())
            return {replyArray(fallback->value), std::nullopt};
    }
    return {{"ERROR|unknown command"}, std::nullopt};
}

}  // namespace sim::exam
