#pragma once
// Modules are the servers the simulator stands in for (exam service, updater
// site, learning site, ...). Each one registers a factory with
// SIM_REGISTER_MODULE in its own .cpp; the simulator library is an object
// library, so every registration is linked in. A running SimServer makes one
// instance of every module and calls install() before it starts listening.
#include "sim/sim_context.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class SimModule {
public:
    virtual ~SimModule() = default;
    // Adds the module's routes to `ctx`. `ctx` outlives the module.
    virtual void install(SimContext &ctx) = 0;
};

using SimModuleFactory = std::function<std::unique_ptr<SimModule>()>;

struct SimModuleEntry {
    std::string name;
    SimModuleFactory factory;
};

// Returns true so that it can initialise a namespace-scope constant.
bool registerSimModule(std::string name, SimModuleFactory factory);
// Registered modules, ordered by name.
std::vector<SimModuleEntry> registeredSimModules();

}  // namespace sim

// SIM_REGISTER_MODULE(exam, sim::exam::ExamServiceModule) at namespace scope
// of the module's .cpp; the name orders the modules and must be unique.
#define SIM_REGISTER_MODULE(Name, Type)                                                                  \
    namespace {                                                                                          \
    [[maybe_unused]] const bool simModuleRegistered_##Name =                                             \
        ::sim::registerSimModule(#Name, [] { return std::unique_ptr<::sim::SimModule>(new Type()); });  \
    }
