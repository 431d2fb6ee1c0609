#pragma once
// The application object of the exam client's GUI-free tests that need an
// event loop (the service channel's replies).
#include "testkit/app_object.h"

#include <QCoreApplication>

namespace provka::testing {

// Creates the QCoreApplication once; it lives until the process ends.
inline void ensureCoreApp() { testkit::ensureApp<QCoreApplication>("provka_test"); }

}  // namespace provka::testing
