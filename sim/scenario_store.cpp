/*
 * Keeps the current scenario as a shared, read-only JSON document that can be swapped while
 * request threads read it. Loading parses into a new document without holding the lock, and only a
 * valid JSON object replaces the old pointer and raises the generation. A snapshot copies pointer
 * and generation under one lock, so they belong together, and the shared pointer keeps an old
 * document alive until its last reader lets go.
 */
#include "sim/scenario_store.h"

#include <rapidjson/error/en.h>

#include <fstream>
#include <sstream>

namespace sim {

// Starts with an empty object at generation 0, so readers get a document even before anything is
// loaded.
ScenarioStore::ScenarioStore()
{
    auto doc = std::make_shared<rapidjson::Document>();
    doc->SetObject();
    m_doc = std::move(doc);
}

void ScenarioStore::loadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw ScenarioError("cannot read scenario " + path);
    std::ostringstream text;
    text << f.rdbuf();
    loadText(text.str());
}

void ScenarioStore::loadText(const std::string &json)
{
    auto doc = std::make_shared<rapidjson::Document>();
    doc->Parse(json.c_str(), json.size());
    if (doc->HasParseError())
        throw ScenarioError(std::string("scenario is not JSON: ") + rapidjson::GetParseError_En(doc->GetParseError())
                            + " at offset " + std::to_string(doc->GetErrorOffset()));
    if (!doc->IsObject())
        throw ScenarioError("scenario must be a JSON object");
    std::lock_guard lock(m_mutex);
    m_doc = std::move(doc);
    ++m_generation;
}

ScenarioStore::Snapshot ScenarioStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return {m_doc, m_generation};
}

const rapidjson::Value *objectMember(const rapidjson::Value &obj, const char *name)
{
    if (!obj.IsObject())
        return nullptr;
    auto it = obj.FindMember(name);
    if (it == obj.MemberEnd() || !it->value.IsObject())
        return nullptr;
    return &it->value;
}

std::string stringMember(const rapidjson::Value &obj, const char *name, const std::string &fallback)
{
    if (!obj.IsObject())
        return fallback;
    auto it = obj.FindMember(name);
    if (it == obj.MemberEnd() || !it->value.IsString())
        return fallback;
    // Passes the length along, so a string with an embedded NUL is not cut short.
    return {it->value.GetString(), it->value.GetStringLength()};
}

}  // namespace sim
