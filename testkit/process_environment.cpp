/*
 * Unsets the variables `env` lacks, then sets its own; names go through a copied list, so removing
 * them does not disturb the loop.
 */
#include "testkit/process_environment.h"

#include <QStringList>

namespace testkit {

void useEnvironment(const QProcessEnvironment &env)
{
    const QStringList keys = env.keys();
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys())
        if (!keys.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    for (const QString &name : keys)
        qputenv(name.toLocal8Bit().constData(), env.value(name).toLocal8Bit());
}

}  // namespace testkit
