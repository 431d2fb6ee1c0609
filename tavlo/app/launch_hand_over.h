#pragma once
// Programs the browser starts (the exam client, the uploader, ...) come to
// the front on Wayland: each start takes an activation token for the
// browser's window from the compositor, given for the learner's last key
// press or click there, and passes it to the program. On X11 (and where the
// compositor gives no token, which is logged) the program gets the
// browser's environment as it is.
namespace tavlo {

// Bound on waiting for the compositor's token: the start waits on the
// window system's thread.
inline constexpr int kActivationTokenWaitMs = 200;

void installLaunchHandOver();

}  // namespace tavlo
