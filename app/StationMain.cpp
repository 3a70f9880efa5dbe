// wiatrownik-station: the station PC's program. The same service, feeds and
// options as `wiatrownik --headless`, built without Qt Gui and Widgets, so it
// needs no display and maps no window-system library.
#include "StationProgram.h"

int main(int argc, char** argv) {
    const std::string program = "wiatrownik-station";
    const StartOutcome start = ReadCommandLine(argc, argv, program, /*headlessImplied=*/true);
    if (!start.options) return start.exitCode;
    if (const std::optional<int> code = RunStartCommands(*start.options, program)) return *code;
    return RunStation(argc, argv, *start.options, program);
}
