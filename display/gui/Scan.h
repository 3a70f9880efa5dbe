// The data-map directory scan: one tab page per data-map file.
#pragma once

#include <string>
#include <vector>

#include "DataMapFiles.h"
#include "Dialogs.h"
#include "Monitor.h"
#include "Pages.h"

class QTabWidget;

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
ScanOutcome ScanDataMaps(QTabWidget* pageControl, PageMaps& pages, Monitors& monitors,
                         Dialogs& dialogs, const ChartClick& onChart);
