#pragma once
// The login stage of the exam client.
#include "provka/core/exam_session.h"

namespace provka {

// Shows the login window modally. A chosen exam leaves launchText,
// launchSuffix and serverHost set; the exam list items stay in the run state.
void showLoginWindow(ExamSession &session);

}  // namespace provka
