#pragma once
// Handing the keyboard to a program one starts (xdg_activation_v1).
//
// A Wayland program cannot put another program's window in front; the
// compositor does, for a token it gave out to the program the learner was
// working in. The starting program asks for a token tied to its window and
// to the learner's last key press or click there, and passes it in the
// environment of the program it starts (XDG_ACTIVATION_TOKEN, and
// DESKTOP_STARTUP_ID for a program on X11). The started program asks to be
// activated with it once its first window is on the screen; the toolkit
// reads the variable (and clears it: a token is good for one activation).
// A window that asks to be activated without a valid token is only marked
// as wanting attention (mutter), and the learner's keys keep going to the
// starting program. (mutter 43 still gives the keyboard to a brand-new
// window that brings neither a token nor a time stamp.)
//
//   // the starting program, right before it starts the other one:
//   QString why;
//   const QString token = platform::wayland::requestActivationToken(QGuiApplication::focusWindow(), 200, &why);
//   // the started program, once, before its first window shows:
//   platform::wayland::comeToFrontOnFirstShow();
#include <QString>

class QWindow;

namespace platform::wayland {

// A token for handing the keyboard over from `window` (the window the
// learner acted in), asked for with the seat's last input serial. Waits for
// the compositor's answer on a queue of its own for at most `timeoutMs`
// (the compositor answers at once; the bound is for one that hangs), so the
// toolkit's own event handling is not run meanwhile. Empty with `why` set
// when there is none: not a Wayland session, no such protocol, no window,
// no answer in time.
QString requestActivationToken(QWindow *window, int timeoutMs, QString *why);

// The environment variables a started program reads a token from.
inline constexpr char kActivationTokenVariable[] = "XDG_ACTIVATION_TOKEN";
inline constexpr char kStartupIdVariable[] = "DESKTOP_STARTUP_ID";

// For a program that may have been started with a token: the first of its
// windows that is put on the screen asks once to be activated, which makes
// the toolkit use the token. Whether the program then got the keyboard is
// written to the log either way. Nothing happens outside Wayland.
void comeToFrontOnFirstShow();

}  // namespace platform::wayland
