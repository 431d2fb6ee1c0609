/*
 * Starts one bare X desktop for the whole process and returns that same desktop on later calls,
 * with this process's environment moved onto it. A failure is kept as well, so later calls report
 * the first reason and do not try again.
 */
#include "tavlo/testing/own_x_server.h"

#include "testkit/process_environment.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

#include <memory>

namespace tavlo::testing {

testkit::TestDesktop *ownXServer(QString *error)
{
    static std::unique_ptr<testkit::TestDesktop> desktop;
    static QString failure;
    if (!desktop && failure.isEmpty()) {
        QStringList missing = testkit::TestDesktop::missing(testkit::DesktopKind::BareX);
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            missing << QStringLiteral("xdotool");
        if (!missing.isEmpty()) {
            failure = QStringLiteral("needs %1 (scripts/install-deps.sh)").arg(missing.join(QLatin1String(", ")));
        } else {
            testkit::TestDesktop::Options options;
            options.screen = QSize(1024, 768);
            options.qt = testkit::QtPlatform::Xcb;
            auto started = std::make_unique<testkit::TestDesktop>(testkit::DesktopKind::BareX, options);
            if (started->start())
                desktop = std::move(started);
            else
                failure = started->errorString();
        }
        // Switched only after a successful start, so a failure leaves the process on the
        // environment it had. On success `error` is not written.
        if (desktop)
            testkit::useEnvironment(desktop->environment(QProcessEnvironment::systemEnvironment()));
    }
    if (!desktop && error)
        *error = failure;
    return desktop.get();
}

}  // namespace tavlo::testing
