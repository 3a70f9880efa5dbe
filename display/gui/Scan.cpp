#include "Scan.h"

#include <QTabBar>
#include <QTabWidget>
#include <vector>

#include "Guard.h"
#include "Md5.h"

namespace {

// A page's size once shown: the page control is flat (no frame around the
// pages), so a page takes its whole width and the height below the tabs.
// The pages of a hidden page control are not laid out yet.
QSize PageClientSize(QTabWidget* pageControl) {
    return {pageControl->width(),
            pageControl->height() - pageControl->tabBar()->sizeHint().height()};
}

}  // namespace

void BuildPages(QTabWidget* pageControl, const PageModel& model, Monitors& monitors,
                Dialogs& dialogs, const ChartClick& onChart) {
    if (model.pageCount() == 0) return;
    // An error in the chart window must not escape the button's click.
    const ChartClick guarded = [&dialogs, onChart](Gauge& gauge, const std::string& command) {
        Guard(dialogs, [&] {
            if (onChart) onChart(gauge, command);
        })();
    };

    unsigned i = 0;
    for (const DataMapFile& file : model.files()) {
        if (i >= model.maps().size()) break;
        auto* page = new QWidget;
        page->setObjectName(
            QString::fromStdString("page" + std::to_string(i) + "_" + Md5Hex(file.caption)));
        pageControl->addTab(page, QString::fromStdString(file.caption));
        page->resize(PageClientSize(pageControl));
        BuildPage(model.maps()[i].entries, monitors, i, page, file.path, guarded);
        ++i;
    }
    pageControl->setVisible(true);
}

void BuildExtraPage(QTabWidget* pageControl, const std::string& caption, const DataMap& entries,
                    Monitors& monitors, unsigned pageIndex) {
    if (pageIndex >= monitors.size() || entries.empty()) return;
    auto* page = new QWidget;
    page->setObjectName(
        QString::fromStdString("page" + std::to_string(pageIndex) + "_" + Md5Hex(caption)));
    pageControl->addTab(page, QString::fromStdString(caption));
    page->resize(PageClientSize(pageControl));
    BuildPage(entries, monitors, pageIndex, page, caption, {});
    pageControl->setVisible(true);
}
