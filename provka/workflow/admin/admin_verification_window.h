#pragma once
// The administrator's re-submission window, shown by the launch handling for
// "examroommanager" / "tjbjda".
#include "provka/core/exam_session.h"

namespace provka {
void showAdminVerificationWindow(ExamSession &session);
}
