// Main window: the tab pages built from the data-map files.
#include <QTabWidget>

#include "Scan.h"
#include "Unit1.h"

void TForm1::ScanPages() {
    ScanDataMaps(
        PageControl1, program_.monitors, dialogs_,
        [this](Gauge& gauge, const std::string& command) { ChartButtonClick(gauge, command); });
}

void TForm1::ChartButtonClick(Gauge&, const std::string&) {
    // The chart window is opened here, for the command and the gauge's kind, once it exists.
}
