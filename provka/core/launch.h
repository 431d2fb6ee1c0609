#pragma once
// How the exam client reads its launch text and checks its version.
#include "provka/core/exam_session.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace provka {

// Drops the scheme prefix ("Provka://" is 9 characters) and the last
// character, then splits at every "|" keeping empty fields.
QStringList splitLaunchText(const QString &launchText);

// Callbacks into the windows that the launch handling may need.
struct LaunchWindows {
    // Shows the login window modally; it fills launchText. May throw.
    std::function<void(ExamSession &)> showLogin;
    // Shows the administrator verification window modally.
    std::function<void(ExamSession &)> showAdminVerification;
};

// The launch handling of the main window's creation: reads the first
// parameter (empty: the login window), handles the administrator forms,
// sets the mode and the record, creates the service channel and runs the
// version check. Raises TAppException on the failures it names; ends the
// program through exitProgram() where it says so.
void handleLaunch(ExamSession &session, const QString &parameter1, const LaunchWindows &windows);

// The version check alone (the channel must exist).
void checkClientVersion(ExamSession &session);

}  // namespace provka
