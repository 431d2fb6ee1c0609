// The exam client: single instance, launch handling, then the exam windows.
#include "exam_client.h"

#include "common/gui/accessible_windows.h"
#include "common/gui/prompt_dialogs.h"
#include "platform/wayland/activation.h"
#include "platform/process_list.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_session.h"
#include "provka/core/launch.h"
#include "provka_application.h"
#include "welcome_window.h"

#if __has_include("provka/workflow/exam/main_window.h")
#include "provka/workflow/exam/main_window.h"
#define PROVKA_HAS_MAIN_WINDOW
#endif

#if __has_include("provka/workflow/login/login_window.h")
#include "provka/workflow/login/login_window.h"
#define PROVKA_HAS_LOGIN_WINDOW
#endif
#if __has_include("provka/workflow/admin/admin_verification_window.h")
#include "provka/workflow/admin/admin_verification_window.h"
#define PROVKA_HAS_ADMIN_WINDOW
#endif

namespace provka {

int runExamClient(int argc, char **argv, void (*beforeLaunch)())
{
    provka::ProvkaApplication app(argc, argv);
    suite::installDialogPromptBackend();
    suite::installAccessibleWindows();
    // Started from the browser on Wayland: the first window takes the
    // browser's activation token and comes to the front.
    platform::wayland::comeToFrontOnFirstShow();

    provka::TForWeclome welcome;
    welcome.show();
    welcome.repaint();
    if (platform::countProcessesNamed(QStringLiteral("Provka.exe")) > 1)
        provka::exitProgram();
    QApplication::setQuitOnLastWindowClosed(true);

    provka::ExamSession session;
    provka::LaunchWindows windows;
#ifdef PROVKA_HAS_LOGIN_WINDOW
    windows.showLogin = &provka::showLoginWindow;
#endif
#ifdef PROVKA_HAS_ADMIN_WINDOW
    windows.showAdminVerification = &provka::showAdminVerificationWindow;
#endif
    if (beforeLaunch)
        beforeLaunch();
    try {
        provka::handleLaunch(session, argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), windows);
    } catch (const std::exception &e) {
        provka::onAppException(&e);
    }
#ifdef PROVKA_HAS_MAIN_WINDOW
    provka::TForMain mainWindow(session);
    // Message boxes from here on belong to the exam window, so a window
    // manager keeps them above it while it covers the screen.
    suite::installDialogPromptBackend(&mainWindow);
    mainWindow.show();
#endif
    return app.exec();
}

}  // namespace provka
