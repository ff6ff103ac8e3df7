#pragma once
// SIGTERM (a session logout, a service manager) ends the event loop like a normal quit, so that the exit
// steps after it run: the local database is closed and "database disconnected" printed.
// THREADING: install from the main thread, after the application object exists.

namespace sondrix::app {

// Routes SIGTERM through a pipe to the event loop, where it quits the application. Installs once.
void quitOnTerminationSignal();

}  // namespace sondrix::app
