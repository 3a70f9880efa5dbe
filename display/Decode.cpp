/*
 * Shows the words of a state payload in the gauges of one page. DecodeState takes a word, looks
 * for the entry whose offset equals the word's position and hands the scaled number and the trend
 * to ShowValue, or clears the gauge on the no-value word. The position belongs to the caller and
 * moves on with each word, so a call for another page goes on where the last one stopped.
 */
#include "Decode.h"

#include <QLabel>
#include <QPushButton>
#include <array>
#include <charconv>

#include "Bitmaps.h"
#include "Gauges.h"
#include "VclWidgets.h"

namespace {

constexpr std::uint16_t kNoValue = 0xFFFF;

// Pictures of the trend codes 1 to 3; code 0 leaves the picture as it is.
const std::array<QString, 3> kTrendPictures = {QStringLiteral("TREND_0"), QStringLiteral("TREND_1"),
                                               QStringLiteral("TREND_2")};

// The key doubles as the index of the entry's gauge. Of two entries with the same offset the one
// with the lower key is found, as the map is ordered.
const Data* EntryAt(const Monitor& m, std::uint8_t position, unsigned& key) {
    for (const auto& [k, e] : m.entries)
        if (e.offset == position) {
            key = k;
            return &e;
        }
    return nullptr;
}

float Scale(std::uint16_t raw, const Data& e) {
    if (e.divisor == 0) return 0;
    // The sum is a 32-bit signed integer; it wraps instead of overflowing.
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) +
                                               static_cast<std::uint32_t>(e.addend));
    // With raw 250, addend -400 and divisor 10 the sum is -150 and the value -15.
    return static_cast<float>(sum) / e.divisor;
}

}  // namespace

std::string FormatValue(float value) {
    std::array<char, 48> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 6);
    std::string text(buf.data(), r.ptr);
    // Pads on the left to five characters: 7.5 gets two spaces in front, while longer numbers stay
    // whole.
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
    if (!g.panel || !g.subTitleLabel || !g.valueLabel || !g.unitLabel || !g.trendImage) return;
    const int pw = g.panel->width();
    const int ph = g.panel->height();

    g.subTitleLabel->setText(QString::fromStdString(g.subTitle));
    g.subTitleLabel->adjustSize();

    g.valueLabel->setText(QString::fromStdString(FormatValue(value)));
    g.valueLabel->adjustSize();
    const int lowered = g.subTitle.empty() ? 0 : 4;
    // Centred, then 5 pixels down, and 4 more to clear a subtitle: a label 20 high in a panel of
    // 60 sits at 25, or at 29.
    g.valueLabel->move(10, (ph - g.valueLabel->height()) / 2 + 5 + lowered);

    g.unitLabel->setText(QString::fromStdString(g.unit));
    g.unitLabel->adjustSize();
    g.unitLabel->move(pw - g.unitLabel->width() - 6, 20);

    if (trend >= 1 && trend <= 3) {
        const QPixmap picture = LoadBitmap(kTrendPictures[trend - 1]);
        g.trendImage->setPixmap(picture);
        // Resized before the move below, which needs the new width to keep the picture 4 pixels
        // from the panel's right edge.
        g.trendImage->resize(picture.size());
    }
    g.trendImage->move(pw - g.trendImage->width() - 4, 40);
}

void DecodeState(Monitor& m, const std::uint8_t* payload, unsigned n, std::uint8_t& position,
                 bool xmppMode) {
    const std::size_t count = m.entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        unsigned key = 0;
        const Data* e = EntryAt(m, position, key);
        std::uint16_t word = 0;
        if (unsigned{position} + 2 <= n) {
            word = static_cast<std::uint16_t>(payload[position] | payload[position + 1] << 8);
            position = static_cast<std::uint8_t>(position + 2);
        }
        // A word no entry claims is passed over.
        if (!e || key >= m.gauges.size()) continue;
        Gauge& g = m.gauges[key];
        if (word == kNoValue) {
            ClearGauge(g);
            continue;
        }
        // The top two bits are the trend, the other 14 the number: 0x8123 gives trend 2 and raw
        // 291.
        ShowValue(g, Scale(word & 0x3FFF, *e), word >> 14, xmppMode);
    }
}
