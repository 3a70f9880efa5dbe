#include "Scan.h"

#include <QTabBar>
#include <QTabWidget>
#include <vector>

#include "Guard.h"
#include "IniFile.h"
#include "Md5.h"
#include "Settings.h"

namespace {

// A page's size once shown: the page control is flat (no frame around the
// pages), so a page takes its whole width and the height below the tabs.
// The pages of a hidden page control are not laid out yet.
QSize PageClientSize(QTabWidget* pageControl) {
    return {pageControl->width(),
            pageControl->height() - pageControl->tabBar()->sizeHint().height()};
}

}  // namespace

ScanOutcome ScanDataMaps(QTabWidget* pageControl, PageMaps& pages, Monitors& monitors,
                         Dialogs& dialogs, const ChartClick& onChart) {
    const std::string dir = settings::Text(settings::kPathToDataMaps);
    std::vector<DataMapFile> files;
    if (const std::string problem = FindDataMapFiles(dir, files); !problem.empty()) {
        dialogs.warning(kDataMapsError, problem);
        return problem.rfind("Brak katalogu", 0) == 0 ? ScanOutcome::NoDirectory
                                                      : ScanOutcome::NoPages;
    }
    // An error in the chart window must not escape the button's click.
    const ChartClick guarded = [&dialogs, onChart](Gauge& gauge, const std::string& command) {
        Guard(dialogs, [&] {
            if (onChart) onChart(gauge, command);
        })();
    };

    unsigned i = 0;
    for (const DataMapFile& file : files) {
        auto* page = new QWidget;
        page->setObjectName(
            QString::fromStdString("page" + std::to_string(i) + "_" + Md5Hex(file.caption)));
        pageControl->addTab(page, QString::fromStdString(file.caption));
        page->resize(PageClientSize(pageControl));
        BuildPage(pages, monitors, i, page, file.path, guarded);
        ++i;
    }
    pageControl->setVisible(true);
    return ScanOutcome::Pages;
}
