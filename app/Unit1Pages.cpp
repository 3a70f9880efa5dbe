// Main window: the tab pages, a view of the service's page model.
#include <QTabWidget>

#include "InstalledHint.h"
#include "Journal.h"
#include "Scan.h"
#include "Unit1.h"
#include "Unit4.h"

void TForm1::ScanPages() {
    if (service_->pageModel().loaded()) return showPages();
    // The model's change builds the pages.
    const PageLoad outcome = service_->loadPageMaps();
    // Typed in a terminal after installing, the program starts wherever the
    // user stands: say where the examples are and how the menu starts it.
    if (outcome != PageLoad::NoDirectory) return;
    if (const std::optional<InstalledHint> hint = InstalledHintHere()) {
        journal::log(journal::Level::Notice, hint->journalText);
        ShowStatusMessage(hint->statusText);
    }
}

void TForm1::watchPages() {
    connect(&service_->pageModel(), &PageModel::changed, this, [this] { showPages(); });
}

void TForm1::showPages() {
    // Before the first activation the window has no pages to show.
    if (!activated_) return;
    while (PageControl1->count() > 0) {
        QWidget* page = PageControl1->widget(0);
        PageControl1->removeTab(0);
        delete page;
    }
    monitors = Monitors{};
    shown_ = Readings{};
    BuildPages(
        PageControl1, service_->pageModel(), monitors, dialogs_,
        [this](Gauge& gauge, const std::string& command) { ChartButtonClick(gauge, command); });
    paintReadings();
}

void TForm1::ChartButtonClick(Gauge& gauge, const std::string& command) {
    FmChart->LogName = command;
    FmChart->ValueKind = gauge.kind;
    dialogs_.execModal(*FmChart);
}
