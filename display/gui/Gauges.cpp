/*
 * Returns gauges to their empty look; widgets are cleared or hidden, not destroyed, so a later
 * value can use them again.
 */
#include "Gauges.h"

#include <QLabel>
#include <QPushButton>

#include "VclWidgets.h"

namespace {

void ClearLabel(QLabel* label) {
    if (!label) return;
    label->clear();
    label->adjustSize();
}

}  // namespace

void ClearGauge(Gauge& g) {
    // BuildGauge creates the panel before the other widgets, so without one there is nothing to
    // empty.
    if (!g.panel) return;
    g.panel->setCaption(QString());
    g.panel->setColor(vcl::clBtnFace());
    ClearLabel(g.valueLabel);
    ClearLabel(g.unitLabel);
    ClearLabel(g.subTitleLabel);
    // The trend picture keeps its last picture while hidden.
    if (g.trendImage) g.trendImage->hide();
    if (g.chartButton1) g.chartButton1->hide();
    if (g.chartButton2) g.chartButton2->hide();
}

void ClearAllGauges(const PageMaps& pages, Monitors& monitors) {
    for (std::size_t p = 0; p < monitors.size(); ++p)
        for (unsigned k = 0; k < pages[p].entries.size() && k < monitors[p].gauges.size(); ++k)
            ClearGauge(monitors[p].gauges[k]);
}
