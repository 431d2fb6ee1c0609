#pragma once
// The rules that keep a learner inside the exam window, as plain functions.
#include <QString>

namespace provka {

// Shift adds 1, Alt adds 2, Ctrl adds 4.
int modifierState(bool shift, bool ctrl, bool alt);
// Exactly Ctrl+Alt (6) or exactly Ctrl+Shift (5) start the task-manager timer.
bool startsTaskManagerTimer(int state);
// F1 to F12 (Qt key codes) are swallowed before any control sees them.
bool isSwallowedFunctionKey(int qtKey);

inline const QString kTaskManagerTitle = QStringLiteral("Windows 任务管理器");
inline constexpr int kTaskManagerTimerMs = 500;

// Closes the task manager's window if there is one; true when a close
// request was sent. In a Wayland session only X11 windows can be reached;
// the first search that finds nothing there says so in the exam's log.
bool closeTaskManager();

}  // namespace provka
