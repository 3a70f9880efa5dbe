// Decoding state payloads onto the gauges of the example pages, and the
// value texts.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "Bitmaps.h"
#include "GaugePaint.h"
#include "Gauges.h"
#include "Pages.h"
#include "Support.h"
#include "VclWidgets.h"

namespace {

const std::string kMaps = WIATROWNIK_MAPS_DIR;

// Pages built from data-map files on 625 x 255 pages.
class Pages {
  public:
    // The pages take their index in the order of the calls. One index serves maps, monitors,
    // readings and shown, so an entry and its gauge are found under the same page and key.
    void add(const std::string& path) {
        auto page = std::make_unique<QWidget>();
        page->resize(625, 255);
        // Taken before the page is appended below, so that the first page gets 0.
        const auto index = static_cast<unsigned>(pages_.size());
        maps[index].entries = ReadDataMap(path);
        BuildPage(maps[index].entries, monitors, index, page.get(), path, {});
        pages_.push_back(std::move(page));
    }
    // Decodes one payload across all pages into the readings and paints
    // them, as the window does with each answer; returns the end position.
    std::uint8_t decode(const std::vector<std::uint8_t>& payload, bool xmppMode) {
        // DecodeState touches no widget; it fills the readings, and PaintReadings then brings the
        // gauges in line with them. Both sets of readings outlive the call, so a second payload
        // acts on what the first one left.
        const std::uint8_t position =
            DecodeState(maps, payload.data(), static_cast<unsigned>(payload.size()), readings);
        PaintReadings(maps, monitors, readings, shown, xmppMode);
        return position;
    }
    PageMaps maps{};
    Monitors monitors{};
    Readings readings{};
    Readings shown{};

  private:
    // Owns the page widgets, and through them their children. The gauges in monitors hold plain
    // pointers to those children, so a gauge may be read only while its page is in this list.
    std::vector<std::unique_ptr<QWidget>> pages_;
};

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// Uses isHidden and not isVisible: the pages are never put on the screen, and isVisible is false
// for each child of an unshown parent. A null pointer, such as a chart button that was not made,
// counts as not shown.
bool Shown(const QWidget* w) {
    return w && !w->isHidden();
}

// Five words, low byte first, with the trend in the top two bits and the value in the lower 14.
// The first is 0xC267: trend 3, raw 0x267 = 615, and (615 - 400) / 10 = 21.5. The others are
// 0x8280 (640, trend 2), 0xFFFF for no value, 0x426C (620, trend 1) and 0x01C7 (455, trend 0).
const std::vector<std::uint8_t> kExample = {0x67, 0xC2, 0x80, 0x82, 0xFF,
                                            0xFF, 0x6C, 0x42, 0xC7, 0x01};

TEST(DecodeState, TheWorkedExampleAcrossTwoPages) {
    Pages p;
    p.add(kMaps + "/1_Pogoda.txt");
    p.add(kMaps + "/2_Dom.txt");
    // A first reply fills the pressure gauge, so that the example empties it.
    EXPECT_EQ(p.decode({0, 0, 0, 0, 0xF5, 0x03}, true), 6);
    // The word 0x03F5 is 1013; the text is padded to five characters, hence the leading blank.
    Gauge& press = p.monitors[0].gauges[2];
    ASSERT_EQ(Text(press.valueLabel), " 1013");
    ASSERT_TRUE(Shown(press.chartButton1));

    // The position runs on over both pages, so all ten bytes are consumed, the 0xFFFF included.
    EXPECT_EQ(p.decode(kExample, true), 10);

    // Trend codes 1 to 3 give TREND_0 to TREND_2. The last row has code 0 on a gauge that had no
    // picture before, so there is none to keep.
    const struct {
        int page;
        int key;
        const char* value;
        const char* unit;
        const char* subTitle;
        const char* picture;  // nullptr: none
    } shown[] = {
        {0, 0, " 21.5", "C", "na zewnatrz", "TREND_2"},
        {0, 1, "   64", "%", "", "TREND_1"},
        {1, 0, "   22", "C", "w domu", "TREND_0"},
        {1, 1, " 45.5", "%", "w domu", nullptr},
    };
    for (const auto& s : shown) {
        const Gauge& g = p.monitors[s.page].gauges[s.key];
        SCOPED_TRACE(g.kind);
        EXPECT_EQ(Text(g.valueLabel), s.value);
        EXPECT_EQ(Text(g.unitLabel), s.unit);
        EXPECT_EQ(Text(g.subTitleLabel), s.subTitle);
        EXPECT_EQ(g.panel->color(), vcl::clWhite);
        // The picture's label is shown with any value, even when its pixmap is empty as in the
        // last row.
        EXPECT_TRUE(Shown(g.trendImage));
        EXPECT_TRUE(
            SamePicture(PictureOf(g.trendImage), s.picture ? LoadBitmap(s.picture) : QPixmap()));
        // The unit sits against the panel's right edge, the picture under it.
        EXPECT_EQ(g.unitLabel->geometry().right(), g.panel->width() - 7);
        // The picture is 16 pixels wide and keeps 4 from the panel's right edge.
        EXPECT_EQ(g.trendImage->geometry().topLeft(), QPoint(g.panel->width() - 16 - 4, 40));
        EXPECT_EQ(g.valueLabel->x(), 10);
    }
    EXPECT_TRUE(Shown(p.monitors[0].gauges[0].chartButton2));

    // 0xFFFF empties the pressure gauge; its picture stays loaded.
    EXPECT_EQ(Text(press.valueLabel), "");
    EXPECT_EQ(Text(press.unitLabel), "");
    EXPECT_EQ(press.panel->color(), vcl::clBtnFace());
    EXPECT_FALSE(Shown(press.trendImage));
    EXPECT_FALSE(Shown(press.chartButton1));
}

TEST(DecodeState, NoValueHidesThePictureAndButtonsUntilTheNextWord) {
    Pages p;
    p.add(kMaps + "/1_Pogoda.txt");
    Gauge& temp = p.monitors[0].gauges[0];
    p.decode({0x67, 0xC2}, true);
    EXPECT_TRUE(Shown(temp.trendImage) && Shown(temp.chartButton1) && Shown(temp.chartButton2));
    p.decode({0xFF, 0xFF}, true);
    EXPECT_FALSE(Shown(temp.trendImage) || Shown(temp.chartButton1) || Shown(temp.chartButton2));
    // Only the label was hidden; the pixmap has to survive, because the next word carries no trend
    // and shows it again.
    EXPECT_TRUE(SamePicture(PictureOf(temp.trendImage), LoadBitmap("TREND_2")));
    p.decode({0x67, 0x02}, true);  // trend code 0 keeps the picture
    EXPECT_TRUE(Shown(temp.trendImage) && Shown(temp.chartButton1) && Shown(temp.chartButton2));
    EXPECT_TRUE(SamePicture(PictureOf(temp.trendImage), LoadBitmap("TREND_2")));
    EXPECT_EQ(Text(temp.valueLabel), " 21.5");
}

TEST(DecodeState, SerialModeNeverShowsPicturesOrButtons) {
    Pages p;
    p.add(kMaps + "/1_Pogoda.txt");
    // A value, no value and a value again: neither the first word nor the return from an empty
    // gauge may bring up a picture or a button.
    for (const auto& payload : {kExample, std::vector<std::uint8_t>{0xFF, 0xFF}, kExample}) {
        p.decode(payload, false);
        for (unsigned k = 0; k < 3; ++k) {
            const Gauge& g = p.monitors[0].gauges[k];
            EXPECT_FALSE(Shown(g.trendImage) || Shown(g.chartButton1) || Shown(g.chartButton2));
        }
    }
    // The mode limits pictures and buttons only; the value and the white panel appear as usual.
    EXPECT_EQ(Text(p.monitors[0].gauges[0].valueLabel), " 21.5");
    EXPECT_EQ(p.monitors[0].gauges[0].panel->color(), vcl::clWhite);
}

TEST(DecodeState, AWordBeyondThePayloadEmptiesItsGaugeAndIsNotConsumed) {
    TempCwd cwd;
    // Both addends are not zero, so a missing word wrongly read as 0 would show as 10 or -40 and
    // not pass for an empty gauge.
    cwd.write("1_a.txt", "0;a;A;;;u;10;100\n2;b;B;;;u;10;-400\n");
    Pages p;
    p.add("1_a.txt");
    // The words are 10 and 20: (10 + 100) / 10 = 11 and (20 - 400) / 10 = -38.
    EXPECT_EQ(p.decode({0x0A, 0x00, 0x14, 0x00}, true), 4);
    ASSERT_EQ(Text(p.monitors[0].gauges[0].valueLabel), "   11");
    ASSERT_EQ(Text(p.monitors[0].gauges[1].valueLabel), "  -38");
    // One byte: neither word fits, so neither gauge has a value (not
    // addend / divisor as if it were a reading).
    EXPECT_EQ(p.decode({0x05}, true), 0);
    // Both gauges showed a value before, so this also checks that old texts do not stay when the
    // payload is too short.
    for (unsigned k = 0; k < 2; ++k) {
        const Gauge& g = p.monitors[0].gauges[k];
        EXPECT_EQ(Text(g.valueLabel), "") << k;
        EXPECT_FALSE(Shown(g.trendImage) || Shown(g.chartButton1)) << k;
        EXPECT_EQ(g.panel->color(), vcl::clBtnFace()) << k;
    }
    // Three bytes: the first word is there, the second is not.
    EXPECT_EQ(p.decode({0x0A, 0x00, 0x14}, true), 2);
    EXPECT_EQ(Text(p.monitors[0].gauges[0].valueLabel), "   11");
    EXPECT_EQ(Text(p.monitors[0].gauges[1].valueLabel), "");
}

// Offsets count from the start of the payload and not from a page's first word. The second page
// names offsets 0 and 2, which the first page has already taken, so its gauges stay empty. The
// words at 4 and 6 belong to no entry, yet the end position still counts them.
TEST(DecodeState, AWordNoEntryClaimsIsPassedOver) {
    TempCwd cwd;
    cwd.write("1_a.txt", "0;a;A;;;u;1;0\n2;b;B;;;u;1;0\n");
    cwd.write("2_b.txt", "0;c;C;;;u;1;0\n2;d;D;;;u;1;0\n");
    Pages p;
    p.add("1_a.txt");
    p.add("2_b.txt");
    EXPECT_EQ(p.decode({1, 0, 2, 0, 3, 0, 4, 0}, true), 8);
    EXPECT_EQ(Text(p.monitors[0].gauges[0].valueLabel), "    1");
    EXPECT_EQ(Text(p.monitors[0].gauges[1].valueLabel), "    2");
    for (unsigned k = 0; k < 2; ++k) {
        const Gauge& g = p.monitors[1].gauges[k];
        EXPECT_EQ(Text(g.valueLabel), "");
        EXPECT_EQ(g.panel->color(), vcl::clBtnFace());
    }
}

// The addend comes before the divisor: (0 - 400) / 10 = -40. A divisor of 0 gives 0 instead of an
// infinite value, and 0x3FFF, the largest 14-bit value, gives 16383 / 4 = 4095.75.
TEST(DecodeState, ScalesRawValuesWithAddendAndDivisor) {
    const struct {
        const char* line;
        std::uint16_t word;
        const char* text;
    } cases[] = {
        {"0;a;A;;;u;10;-400", 0x0000, "  -40"},
        {"0;a;A;;;u;0;-400", 0x1234, "    0"},
        {"0;a;A;;;u;4;0", 0x3FFF, "4095.75"},  // the trend bits are not part of the value
        {"0;a;A;;;u;1;2147483647", 0x0001, "-2.14748e+09"},  // the sum wraps
    };
    TempCwd cwd;
    for (const auto& c : cases) {
        cwd.write("1_a.txt", std::string(c.line) + "\n");
        // New pages for each case, since the map file was rewritten and a gauge keeps the unit and
        // texts it was built with.
        Pages p;
        p.add("1_a.txt");
        // Splits the word low byte first, the order in which the payload carries it.
        p.decode({static_cast<std::uint8_t>(c.word), static_cast<std::uint8_t>(c.word >> 8)}, true);
        EXPECT_EQ(Text(p.monitors[0].gauges[0].valueLabel), c.text) << c.line;
    }
}

// Five characters is a minimum and cuts nothing: 1013.25 stays whole. Rounding to six digits makes
// 123456.7 into 123457; from a million up and below 0.0001 the text changes to an exponent.
TEST(FormatValue, SixSignificantDigitsPaddedToFive) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {21.5f, " 21.5"},      {64.f, "   64"},
        {-40.f, "  -40"},      {0.f, "    0"},
        {-2.5f, " -2.5"},      {1013.25f, "1013.25"},
        {123456.7f, "123457"}, {1234567.f, "1.23457e+06"},
        {0.00001f, "1e-05"},   {0.0001f, "0.0001"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatValue(c.value), c.text) << c.value;
}

TEST(ClearAllGauges, EmptiesEveryBuiltGauge) {
    Pages p;
    p.add(kMaps + "/1_Pogoda.txt");
    p.add(kMaps + "/2_Dom.txt");
    p.decode(kExample, true);
    // Clearing needs the maps as well as the monitors, as only keys with an entry have a gauge
    // built for them.
    ClearAllGauges(p.maps, p.monitors);
    for (int page = 0; page < 2; ++page)
        for (const auto& [key, e] : p.maps[page].entries) {
            const Gauge& g = p.monitors[page].gauges[key];
            EXPECT_EQ(Text(g.valueLabel), "") << e.kind;
            // The sub-title is part of what a value shows, so it goes too, although the gauge was
            // built with one.
            EXPECT_EQ(Text(g.subTitleLabel), "") << e.kind;
            EXPECT_EQ(g.panel->color(), vcl::clBtnFace()) << e.kind;
            EXPECT_FALSE(Shown(g.trendImage) || Shown(g.chartButton1)) << e.kind;
        }
}

}  // namespace
