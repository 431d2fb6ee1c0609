#pragma once
// This process's own environment made `env` (for a QApplication of the
// test itself on a test desktop, or code under test that reads variables):
// every variable of `env` set, every other one removed.
#include <QProcessEnvironment>

namespace testkit {

void useEnvironment(const QProcessEnvironment &env);

}  // namespace testkit
