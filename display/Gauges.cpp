/*
 * Puts gauges into their empty state, without texts and with the trend picture and chart buttons
 * hidden.
 */
#include "Gauges.h"

#include <QLabel>
#include <QPushButton>

#include "VclWidgets.h"

void ClearGauge(Gauge& g) {
    if (!g.panel) return;
    g.panel->setCaption(QString());
    g.panel->setColor(vcl::clBtnFace());
    if (g.valueLabel) g.valueLabel->clear();
    if (g.unitLabel) g.unitLabel->clear();
    if (g.subTitleLabel) g.subTitleLabel->clear();
    // The trend picture keeps its last picture while hidden.
    if (g.trendImage) g.trendImage->hide();
    if (g.chartButton1) g.chartButton1->hide();
    if (g.chartButton2) g.chartButton2->hide();
}

void ClearAllGauges(Monitors& monitors) {
    // ReadDataMap numbers entries from 0 without gaps, so their count bounds the gauges to clear.
    for (Monitor& m : monitors)
        for (unsigned k = 0; k < m.entries.size() && k < m.gauges.size(); ++k)
            ClearGauge(m.gauges[k]);
}
