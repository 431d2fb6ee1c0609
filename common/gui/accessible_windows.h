#pragma once
// Top-level windows of the suite's own classes that derive from a plain
// QWidget (the exam window, its wait window) are windows to assistive
// technology: role Window (a "frame" on the accessibility bus), named by
// their title. Qt gives a plain QWidget the role Client, which the bus shows
// as a "filler", so a screen reader would not announce the window the user
// is in. Installed once, before the first window is shown.
namespace suite {

void installAccessibleWindows();

}  // namespace suite
