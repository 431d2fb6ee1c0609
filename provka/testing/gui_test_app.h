#pragma once
// The application object of the exam client's window tests, and their
// screenshots.
#include "testkit/app_object.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace provka::testing {

// Creates the QApplication once (offscreen unless told otherwise); it lives
// until the process ends. Pages of the paper's views need the web engine
// without its sandbox (we run as root) and shared GL contexts.
inline void ensureGuiApp()
{
    if (QApplication::instance())
        return;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    testkit::ensureApp<QApplication>("provka_window_test");
}

// Saves a picture of `widget` under <build>/screenshots/<stage>/<name>.png.
inline QString saveScreenshot(QWidget *widget, const QString &stage, const QString &name)
{
    const QString folder = QStringLiteral(SUITE_BIN_DIR "/../screenshots/") + stage;
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

}  // namespace provka::testing
