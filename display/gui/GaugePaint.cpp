/*
 * Turns readings into what the gauges display. PaintReadings compares the new table with the one
 * last painted and hands the changed entries to PaintReading, which fills the gauge through
 * ShowValue or empties it. Labels get their text and size before they are placed, because the
 * positions are computed from those sizes.
 */
#include "GaugePaint.h"

#include <QLabel>
#include <QPushButton>
#include <array>
#include <charconv>

#include "Bitmaps.h"
#include "Gauges.h"
#include "VclWidgets.h"

namespace {

// Pictures of the trend codes 1 to 3; code 0 leaves the picture as it is.
const std::array<QString, 3> kTrendPictures = {QStringLiteral("TREND_0"), QStringLiteral("TREND_1"),
                                               QStringLiteral("TREND_2")};

}  // namespace

std::string FormatValue(float value) {
    std::array<char, 48> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 6);
    std::string text(buf.data(), r.ptr);
    // 21.5 gives four characters and gets one space in front; longer texts are not cut.
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
}

void ShowGaugeActive(Gauge& g, bool xmppMode) {
    if (g.panel) g.panel->setColor(vcl::clWhite);
    if (!xmppMode) return;
    if (g.trendImage) g.trendImage->show();
    if (g.chartButton1) g.chartButton1->show();
    if (g.chartButton2) g.chartButton2->show();
}

void ShowValue(Gauge& g, float value, unsigned trend, bool xmppMode) {
    ShowGaugeActive(g, xmppMode);
    // The panel is already white by now; a gauge lacking one of these widgets gets no texts.
    if (!g.panel || !g.subTitleLabel || !g.valueLabel || !g.unitLabel || !g.trendImage) return;
    const int pw = g.panel->width();
    const int ph = g.panel->height();

    g.subTitleLabel->setText(QString::fromStdString(g.subTitle));
    g.subTitleLabel->adjustSize();

    g.valueLabel->setText(QString::fromStdString(FormatValue(value)));
    g.valueLabel->adjustSize();
    const int lowered = g.subTitle.empty() ? 0 : 4;
    g.valueLabel->move(10, (ph - g.valueLabel->height()) / 2 + 5 + lowered);

    g.unitLabel->setText(QString::fromStdString(g.unit));
    g.unitLabel->adjustSize();
    // Anchored to the panel's right edge, so a longer unit grows to the left.
    g.unitLabel->move(pw - g.unitLabel->width() - 6, 20);

    if (trend >= 1 && trend <= 3) {
        const QPixmap picture = LoadBitmap(kTrendPictures[trend - 1]);
        g.trendImage->setPixmap(picture);
        g.trendImage->resize(picture.size());
    }
    g.trendImage->move(pw - g.trendImage->width() - 4, 40);
}

void PaintReading(Gauge& g, const Reading& r, bool xmppMode) {
    if (r.present)
        ShowValue(g, r.value, r.trend, xmppMode);
    else
        ClearGauge(g);
}

void PaintReadings(const PageMaps& pages, Monitors& monitors, const Readings& now, Readings& shown,
                   bool xmppMode) {
    for (std::size_t p = 0; p < monitors.size(); ++p) {
        Monitor& m = monitors[p];
        // `pages` needs an element for each monitor, since only the entries and gauges are bounded
        // here.
        for (unsigned k = 0; k < pages[p].entries.size() && k < m.gauges.size(); ++k) {
            if (now[p][k] == shown[p][k]) continue;  // unchanged: not repainted
            PaintReading(m.gauges[k], now[p][k], xmppMode);
            // Recorded after painting, so an entry whose painting throws still differs and is
            // tried again next time.
            shown[p][k] = now[p][k];
        }
    }
}
