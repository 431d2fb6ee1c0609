#pragma once
// The process's application object for tests that need an event loop but
// make none themselves.
class QCoreApplication;

namespace testkit {

// The existing application object, or a QCoreApplication named `name`
// (made once; lives as long as the process).
QCoreApplication *ensureCoreApplication(const char *name);

}  // namespace testkit
