// Turns SIGINT and SIGTERM into an orderly close on the event loop, so a
// program stopped by its session, a service manager or Ctrl+C still closes
// the port, stores its settings and signs off.
#pragma once

#include <functional>

// Installs the handlers; `quit` runs on the event loop once per signal.
// Call once, after the application object exists.
void QuitOnSignals(std::function<void()> quit);
