/*
 * Collects the module factories, normally during static initialisation, and hands out a sorted
 * copy. The list is a function-local static, so it is built on first use whatever order the source
 * files' initialisers run in.
 */
#include "sim/sim_module.h"

#include <algorithm>
#include <mutex>

namespace sim {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<SimModuleEntry> entries;
};

Registry &registry()
{
    static Registry r;
    return r;
}

}  // namespace

bool registerSimModule(std::string name, SimModuleFactory factory)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.push_back({std::move(name), std::move(factory)});
    return true;
}

std::vector<SimModuleEntry> registeredSimModules()
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    auto out = r.entries;
    // Registration order across source files is not fixed; sorting makes the order of
    // installation, and with it route precedence, repeatable.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return out;
}

}  // namespace sim
