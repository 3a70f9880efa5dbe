// --headless --watch JID: the watcher on a machine apart from the station
// PC. It signs in with the account of its own working directory, as a
// client, and asks the serving copy for the station's state now and then;
// it has no serial link, no history, no web page and no MQTT.
#pragma once

#include <string>

#include "Options.h"

// Runs the watcher until a signal ends it. Status 2 without an account
// (a stored password) or with one that cannot be read, 78 when the XMPP
// server refuses the password.
int RunWatcher(int argc, char** argv, const Options& options, const std::string& program);
