// Main window: the tab pages built from the data-map files.
#include <QTabWidget>

#include "Scan.h"
#include "Unit1.h"
#include "Unit4.h"

void TForm1::ScanPages() {
    ScanDataMaps(
        PageControl1, program_.pages, monitors, dialogs_,
        [this](Gauge& gauge, const std::string& command) { ChartButtonClick(gauge, command); });
}

void TForm1::ChartButtonClick(Gauge& gauge, const std::string& command) {
    FmChart->LogName = command;
    FmChart->ValueKind = gauge.kind;
    dialogs_.execModal(*FmChart);
}
