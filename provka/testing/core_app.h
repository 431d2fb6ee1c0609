#pragma once
// The application object of the exam client's GUI-free tests that need an
// event loop (the service channel's replies).
#include <QCoreApplication>

namespace provka::testing {

// Creates the QCoreApplication once; it lives until the process ends.
inline void ensureCoreApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "provka_test";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

}  // namespace provka::testing
