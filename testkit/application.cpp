#include "testkit/application.h"

#include <QByteArray>
#include <QCoreApplication>

namespace testkit {

QCoreApplication *ensureCoreApplication(const char *name)
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return existing;
    // Qt keeps argv for the life of the application.
    static QByteArray program;
    static int argc = 1;
    static char *argv[2] = {nullptr, nullptr};
    program = name;
    argv[0] = program.data();
    return new QCoreApplication(argc, argv);
}

}  // namespace testkit
