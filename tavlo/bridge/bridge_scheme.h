#pragma once
// Registration of the browser's private schemes with the engine. Must run
// before the application object is created.
#include <QWebEngineUrlScheme>

namespace tavlo::bridge {

// Registers `name` once (a second call for the same name does nothing).
void registerPrivateScheme(const char *name, QWebEngineUrlScheme::Syntax syntax, QWebEngineUrlScheme::Flags flags);

// The bridge's own scheme.
void registerBridgeScheme();

}  // namespace tavlo::bridge
