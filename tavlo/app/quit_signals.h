#pragma once
// Ends the program cleanly when it is asked to stop by a signal (SIGTERM,
// SIGINT, SIGHUP): the handler only writes a byte into a pipe; the event
// loop reads it and quits the application, so everything that runs when the
// program ends normally runs (the last browser removes the shared token).
class QObject;

namespace tavlo {

// Installs the handlers and, on the first call, the pipe's reader (a child
// of `owner`). The engine puts these signals back to their default action
// when it starts, so this runs again once it has started. False when the
// pipe or a handler cannot be set up (the signals keep their default action).
bool quitOnStopSignals(QObject *owner);

}  // namespace tavlo
