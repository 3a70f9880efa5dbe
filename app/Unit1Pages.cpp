// Main window: the tab pages built from the data-map files.
#include <QTabWidget>

#include "InstalledHint.h"
#include "Journal.h"
#include "Scan.h"
#include "Unit1.h"
#include "Unit4.h"

void TForm1::ScanPages() {
    const ScanOutcome outcome = ScanDataMaps(
        PageControl1, program_.pages, monitors, dialogs_,
        [this](Gauge& gauge, const std::string& command) { ChartButtonClick(gauge, command); });
    // Typed in a terminal after installing, the program starts wherever the
    // user stands: say where the examples are and how the menu starts it.
    if (outcome != ScanOutcome::NoDirectory) return;
    if (const std::optional<InstalledHint> hint = InstalledHintHere()) {
        journal::log(journal::Level::Notice, hint->journalText);
        ShowStatusMessage(hint->statusText);
    }
}

void TForm1::ChartButtonClick(Gauge& gauge, const std::string& command) {
    FmChart->LogName = command;
    FmChart->ValueKind = gauge.kind;
    dialogs_.execModal(*FmChart);
}
