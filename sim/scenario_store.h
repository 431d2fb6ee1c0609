#pragma once
// The scenario: one JSON document with a section per module ("exam", ...),
// replaceable while the servers run. Readers take a snapshot; a new document
// gets a new generation number so modules can restart their sequences.
#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace sim {

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScenarioStore {
public:
    ScenarioStore();

    // Replace the scenario; throw ScenarioError (and keep the old one) when
    // the file cannot be read or is not a JSON object.
    void loadFile(const std::string &path);
    void loadText(const std::string &json);

    struct Snapshot {
        std::shared_ptr<const rapidjson::Document> doc;
        std::uint64_t generation = 0;
    };
    Snapshot snapshot() const;
    std::shared_ptr<const rapidjson::Document> current() const { return snapshot().doc; }
    std::uint64_t generation() const { return snapshot().generation; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const rapidjson::Document> m_doc;
    std::uint64_t m_generation = 0;
};

// The object member `name` of `obj`, or nullptr when absent or not an object.
const rapidjson::Value *objectMember(const rapidjson::Value &obj, const char *name);
// The string member, or `fallback` when absent or not a string.
std::string stringMember(const rapidjson::Value &obj, const char *name, const std::string &fallback = {});

}  // namespace sim
