// Main window: the tab pages, a view of the service's page model.
#include <QTabWidget>
#include <cmath>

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
    showDerivedPage();
    paintReadings();
}

void TForm1::showDerivedPage() {
    // One more tab only where the six pages leave a slot; a tab holds six
    // gauges, so a seventh derived value is left to the feeds.
    const PageModel& pages = service_->pageModel();
    const std::vector<derived::DerivedEntry>& entries = service_->derived().entries();
    paintMaps_ = pages.maps();
    derivedSlot_ = -1;
    if (pages.pageCount() == 0 || pages.pageCount() >= paintMaps_.size() || entries.empty()) return;
    DataMap map;
    for (unsigned k = 0; k < entries.size() && k < kMaxEntries; ++k) {
        Data d;
        d.kind = entries[k].kind;
        d.title = entries[k].caption;
        d.subTitle = entries[k].subtitle;
        d.unit = entries[k].unit;
        d.divisor = static_cast<float>(std::pow(10.0, entries[k].decimals));
        map[k] = d;
    }
    derivedSlot_ = static_cast<int>(pages.pageCount());
    paintMaps_[static_cast<std::size_t>(derivedSlot_)].entries = map;
    BuildExtraPage(PageControl1, derived::kPageName, map, monitors,
                   static_cast<unsigned>(derivedSlot_));
}

void TForm1::ChartButtonClick(Gauge& gauge, const std::string& command) {
    FmChart->LogName = command;
    FmChart->ValueKind = gauge.kind;
    dialogs_.execModal(*FmChart);
}
