/*
 * Turns fault names and scenario JSON into Fault values and keeps at most one fault per target in
 * a map. A request handler asks take for its target; a hit on a counted fault lowers the count,
 * and the last hit removes the entry. One mutex guards the map, while the parsing functions hold
 * no state and throw on bad input.
 */
#include "sim/fault_injector.h"

#include <stdexcept>

namespace sim {
namespace {

struct KindName {
    FaultKind kind;
    const char *name;
};

// Both lookup directions read this table, so a new FaultKind needs a row: without one its name is
// rejected and faultKindName reports it as "none".
constexpr KindName kKindNames[] = {
    {FaultKind::None, "none"},         {FaultKind::Refused, "refused"},
    {FaultKind::Dropped, "dropped"},   {FaultKind::Delay, "delay"},
    {FaultKind::Status, "status"},     {FaultKind::SoapFault, "soapFault"},
    {FaultKind::Malformed, "malformed"}, {FaultKind::Empty, "empty"},
    {FaultKind::Garbage, "garbage"},   {FaultKind::NoService, "noService"},
    {FaultKind::NoPort, "noPort"},     {FaultKind::Cut, "cut"},
};

}  // namespace

FaultKind parseFaultKind(const std::string &name)
{
    if (name == "http500")
        return FaultKind::Status;
    for (const auto &k : kKindNames)
        if (name == k.name)
            return k.kind;
    throw std::invalid_argument("unknown fault kind: " + name);
}

std::string faultKindName(FaultKind kind)
{
    for (const auto &k : kKindNames)
        if (kind == k.kind)
            return k.name;
    return "none";
}

Fault faultFromJson(const rapidjson::Value &v)
{
    Fault f;
    if (v.IsString()) {
        f.kind = parseFaultKind(v.GetString());
    } else if (v.IsObject()) {
        auto kind = v.FindMember("kind");
        if (kind == v.MemberEnd() || !kind->value.IsString())
            throw std::invalid_argument("a fault needs a \"kind\"");
        f.kind = parseFaultKind(kind->value.GetString());
        // All four names fill the same field in this order, so the last one present wins: {"ms":
        // 300, "value": 5} ends with 5.
        for (const char *name : {"ms", "status", "bytes", "value"}) {
            auto m = v.FindMember(name);
            if (m != v.MemberEnd()) {
                if (!m->value.IsInt64())
                    throw std::invalid_argument(std::string("fault member \"") + name + "\" must be an integer");
                f.value = m->value.GetInt64();
            }
        }
        auto times = v.FindMember("times");
        if (times != v.MemberEnd()) {
            if (!times->value.IsInt())
                throw std::invalid_argument("fault member \"times\" must be an integer");
            f.times = times->value.GetInt();
        }
    } else {
        throw std::invalid_argument("a fault is a kind name or an object");
    }
    if (f.kind == FaultKind::Status && f.value == 0)
        f.value = 500;
    return f;
}

void FaultInjector::set(const std::string &target, Fault fault)
{
    std::lock_guard lock(m_mutex);
    // A count of 0 allows no hits, so it clears the target just as None does.
    if (fault.kind == FaultKind::None || fault.times == 0)
        m_faults.erase(target);
    else
        m_faults[target] = fault;
}

void FaultInjector::clear(const std::string &target)
{
    std::lock_guard lock(m_mutex);
    m_faults.erase(target);
}

void FaultInjector::clearAll()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultInjector::takeLocked(const std::string &target)
{
    auto it = m_faults.find(target);
    if (it == m_faults.end())
        return std::nullopt;
    // Copied before the count drops: with times 1 the caller still gets a copy saying 1, while the
    // map entry is gone. Negative counts are never lowered.
    Fault f = it->second;
    if (it->second.times > 0 && --it->second.times == 0)
        m_faults.erase(it);
    return f;
}

std::optional<Fault> FaultInjector::take(const std::string &target, const std::string &wildcard)
{
    std::lock_guard lock(m_mutex);
    // An exact match leaves the wildcard's count untouched. takeLocked relies on this lock and
    // must not lock the non-recursive mutex again.
    if (auto f = takeLocked(target))
        return f;
    if (!wildcard.empty())
        return takeLocked(wildcard);
    return std::nullopt;
}

}  // namespace sim
