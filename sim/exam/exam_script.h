#pragma once
// Picks the scripted answer to one exam command from the scenario's "exam"
// section:
//
//   "commands": [
//     {"command": "queryClientVersion", "reply": ["INFO_2000", "1.0.0.28", ...]},
//     {"command": "queryPaper", "when": {"arg0": "stu1"}, "replies": [[...], [...]]},
//     {"command": "saveAnswer", "fault": {"kind": "delay", "ms": 200}, "reply": ["INFO_0000|ok"]},
//     {"command": "jj_mac", "replies": [{"fault": "dropped"}, ["ok"]]}
//   ],
//   "default": ["ERROR|..."]
//
// The first rule whose command matches and whose "when" arguments all match
// answers ("arg0" is the first argument after the command). "replies" are
// taken in order and the last one repeats; a step is a reply array or an
// object {"fault": ..., "reply": [...]}. A rule's "fault" applies to each of
// its steps that has none. Without a matching rule the "default" reply
// answers, and without one "ERROR|unknown command".
#include "sim/fault_injector.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim::exam {

struct ScriptedAnswer {
    std::vector<std::string> reply;
    std::optional<Fault> fault;
};

class ExamScript {
public:
    // `args` holds the command at index 0. Throws std::invalid_argument when
    // the scenario's rule is malformed.
    ScriptedAnswer answer(const rapidjson::Value *examSection, std::uint64_t generation,
                          const std::vector<std::string> &args);

private:
    std::mutex m_mutex;
    std::uint64_t m_generation = ~std::uint64_t(0);
    std::map<std::size_t, std::size_t> m_taken;  // rule index -> steps taken
};

}  // namespace sim::exam
