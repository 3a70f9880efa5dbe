/*
 * Works out whether example maps are installed and words the hint in two languages.
 * InstalledHintHere() only gathers the build-time path and the environment; MakeInstalledHint()
 * decides from its arguments and the file system.
 */
#include "InstalledHint.h"

#include <sys/stat.h>

#include <cstdlib>

#ifndef WIATROWNIK_EXAMPLE_MAPS
#define WIATROWNIK_EXAMPLE_MAPS "/usr/share/wiatrownik/maps"
#endif

std::optional<InstalledHint> MakeInstalledHint(const std::string& exampleMaps,
                                               const std::string& xdgDataHome,
                                               const std::string& home) {
    struct stat st {};
    // stat() follows symbolic links, so a link to a directory counts, while a plain file at that
    // path gives no hint.
    if (::stat(exampleMaps.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    // With xdgDataHome "/data" this is "/data/wiatrownik"; with it empty and home "/home/u" it is
    // "/home/u/.local/share/wiatrownik".
    const std::string dataDir =
        (xdgDataHome.empty() ? home + "/.local/share" : xdgDataHome) + "/wiatrownik";
    InstalledHint hint;
    hint.statusText = "Przykładowe mapy danych: " + exampleMaps +
                      "; wiatrownik-desktop (menu) uruchamia program w " + dataDir;
    hint.journalText = "example data maps are installed in " + exampleMaps +
                       "; the menu entry (wiatrownik-desktop) starts the program in " + dataDir +
                       ", made with them on first use";
    return hint;
}

std::optional<InstalledHint> InstalledHintHere() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    return MakeInstalledHint(WIATROWNIK_EXAMPLE_MAPS, xdg ? xdg : "", home ? home : "");
}
