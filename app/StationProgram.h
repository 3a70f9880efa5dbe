// The start-up that needs no window, shared by both programs: the command
// line, the journal's file, the password commands, and the station service
// on Qt Core alone with its feeds (the station PC's copy). `wiatrownik`
// adds its windows over the same pieces; `wiatrownik-station` is this and
// nothing more, so it links no Qt Gui or Widgets.
#pragma once

#include <optional>
#include <string>

#include "Options.h"
#include "ProgramStart.h"

struct StartOutcome {
    std::optional<Options> options;  // set when the program should go on
    int exitCode = 0;                // otherwise: exit with this code
};

// Reads the command line, printing help, version or a complaint. `program`
// names the program in its messages.
StartOutcome ReadCommandLine(int argc, char** argv, const std::string& program,
                             bool headlessImplied);

// What comes before any application object: opens the journal's file and
// runs --set-password / --set-mqtt-password. Returns the exit code when the
// program ends here.
std::optional<int> RunStartCommands(const Options& options, const std::string& program);

// A station PC with no one in front of it: the service on Qt Core alone,
// no window system, no widget; every message is a journal line. Serves
// over XMPP only with an account; --serve without one ends at once with
// status 2.
int RunStation(int argc, char** argv, const Options& options, const std::string& program);
