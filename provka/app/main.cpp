// The exam client: single instance, launch handling, then the exam windows.
#include "common/gui/prompt_dialogs.h"
#include "platform/process_list.h"
#include "provka/core/app_exception.h"
#include "provka/core/exam_session.h"
#include "provka/core/launch.h"
#include "provka_application.h"
#include "welcome_window.h"

int main(int argc, char **argv)
{
    provka::ProvkaApplication app(argc, argv);
    suite::installDialogPromptBackend();

    provka::TForWeclome welcome;
    welcome.show();
    welcome.repaint();
    if (platform::countProcessesNamed(QStringLiteral("Provka.exe")) > 1)
        provka::exitProgram();
    QApplication::setQuitOnLastWindowClosed(true);

    provka::ExamSession session;
    provka::LaunchWindows windows;  // the login and administrator windows join here
    try {
        provka::handleLaunch(session, argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), windows);
    } catch (const std::exception &e) {
        provka::onAppException(&e);
    }
    return app.exec();
}
