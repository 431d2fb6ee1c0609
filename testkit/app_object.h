#pragma once
// The application object of a test process: created once, on first use, and
// kept until the process ends (Qt allows one per process, and objects of the
// code under test may outlive a test).
//
//   testkit::ensureApp<QApplication>("sendo_window_test");
//   testkit::ensureApp<QCoreApplication>("provka_core_test");
#include <QCoreApplication>

namespace testkit {

// The existing application object, else a new `App` named `name`.
template <class App>
QCoreApplication *ensureApp(const char *name)
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return existing;
    static int argc = 1;
    static QByteArray program(name);
    static char *argv[] = {program.data(), nullptr};
    return new App(argc, argv);
}

}  // namespace testkit
