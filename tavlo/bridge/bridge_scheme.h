#pragma once
// Registration of the bridge's private scheme with the engine. Must run
// before the application object is created.
namespace tavlo::bridge {

void registerBridgeScheme();

}  // namespace tavlo::bridge
