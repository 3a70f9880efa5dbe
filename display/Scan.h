// The data-map directory scan: one tab page per data-map file.
#pragma once

#include <string>
#include <vector>

#include "Dialogs.h"
#include "Monitor.h"
#include "Pages.h"

class QTabWidget;

// Caption of the messages about the data-map directory.
inline constexpr const char* kDataMapsError = "Błąd ładowania map danych";

// True when a directory entry named `name` is a data-map file: a digit,
// "_", and the extension ".txt".
bool IsDataMapName(const std::string& name);

// Lists the entry names of `dir` into `names`, sorted by their bytes.
// Returns the message that says why it cannot ("Brak katalogu" only for a
// directory that is not there), or empty text.
std::string ListDataMapDirectory(const std::string& dir, std::vector<std::string>& names);

enum class ScanOutcome {
    Pages,        // at least one page was built
    NoDirectory,  // the directory is not there ("Brak katalogu")
    NoPages,      // it cannot be listed or holds no data-map file
};

// Lists the directory named by `PathToDataMaps` in "./Konfiguracja.ini"
// and builds a page of `pageControl` for each of its first six data-map
// files, in the byte order of their names. Shows the page control when
// there is a page; warns when the directory cannot be listed or holds no
// data-map file.
ScanOutcome ScanDataMaps(QTabWidget* pageControl, Monitors& monitors, Dialogs& dialogs,
                         const ChartClick& onChart);
