#include "tavlo/testing/own_x_server.h"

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
        if (desktop) {
            // This process's environment becomes the desktop's: what it sets
            // is set, the desktop variables it leaves out are unset.
            const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
            const QProcessEnvironment wanted = desktop->environment(now);
            for (const QString &name : now.keys())
                if (!wanted.contains(name))
                    qunsetenv(name.toLocal8Bit().constData());
            for (const QString &name : wanted.keys())
                qputenv(name.toLocal8Bit().constData(), wanted.value(name).toLocal8Bit());
        }
    }
    if (!desktop && error)
        *error = failure;
    return desktop.get();
}

}  // namespace tavlo::testing
