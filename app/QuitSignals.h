// Turns SIGINT, SIGTERM and SIGHUP into an orderly close on the event loop,
// so a program stopped by its session, a service manager, a closed terminal
// or Ctrl+C still closes the port, stores its settings and signs off.
#pragma once

#include <functional>

class QWidget;

// Installs the handlers; `quit` runs on the event loop once per signal.
// Call after the application object exists; a later call replaces `quit`.
void QuitOnSignals(std::function<void()> quit);

// Ends the program in bounded time from wherever the event loop is: closes
// the modal windows and message boxes first (each runs an event loop of its
// own that would keep the process alive), then the main window, which
// stores the settings as any close does, and leaves the main event loop.
void EndProgram(QWidget& mainWindow);
