// The derived values' model over hand-made data maps: which entries sections
// Derived and Station and the maps' kinds give, the values of a reading,
// and the settings as read from Konfiguracja.ini.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DerivedModel.h"
#include "FakeClock.h"
#include "IniFile.h"
#include "TempWorkDir.h"

namespace {

using derived::DerivedModel;
using derived::DerivedSettings;

// Page 0 holds the given kinds in order, keys 0, 1, 2 …
PageMaps MapsOf(const std::vector<std::string>& kinds) {
    // Value-initialised, so pages 1 and up hold no entries and the model finds its kinds on page 0
    // alone.
    PageMaps maps{};
    unsigned key = 0;
    for (const std::string& kind : kinds) {
        Data d;
        // A reading's word takes two bytes, so key 3 gets offset 6 and no two entries share a
        // word.
        d.offset = static_cast<std::uint8_t>(2 * key);
        d.kind = kind;
        d.unit = kind == "rain" ? "mm" : "";
        // A rain counter steps in tenths: a raw 125 would stand for 12.5 mm. The tests below set
        // readings directly, so this scale describes the entry and is not applied to their
        // numbers.
        d.divisor = kind == "rain" ? 10.f : 1.f;
        maps[0].entries[key++] = d;
    }
    return maps;
}

// Keeps the model's own order, so a comparison with an expected list fails on a wrong order as
// well as on a missing or extra kind.
std::vector<std::string> KindsOf(const DerivedModel& model) {
    std::vector<std::string> out;
    for (const derived::DerivedEntry& e : model.entries()) out.push_back(e.kind);
    return out;
}

using Kinds = std::vector<std::string>;

}  // namespace

// An entry needs both its switch and its sources: dew and feels need temp and humi, ptend needs
// press, slp needs an altitude as well, and a single rain entry gives three sums. The kinds tin
// and hin do not stand in for temp and humi, so the last case gives nothing even with an altitude
// set.
TEST(DerivedModel, EntriesFollowTheSettingsAndTheKindsOnTheMaps) {
    DerivedSettings plain;
    DerivedSettings high;
    high.location.altitude = 250;
    DerivedSettings noDew = high;
    noDew.dew = false;
    DerivedSettings noRain;
    noRain.rain = false;
    noRain.ptend = false;
    const struct {
        Kinds maps;
        DerivedSettings settings;
        Kinds expected;
    } cases[] = {
        {{"temp", "humi", "press"}, plain, {"dew", "feels", "ptend"}},
        {{"temp", "humi", "press"}, high, {"dew", "feels", "slp", "ptend"}},
        {{"temp", "humi", "press"}, noDew, {"feels", "slp", "ptend"}},
        {{"temp", "press", "rain"}, high, {"slp", "ptend", "rainday", "rain1h", "rain24h"}},
        {{"temp", "press", "rain"}, noRain, {}},
        {{"tin", "hin"}, high, {}},
    };
    FakeClock clock;
    for (const auto& c : cases) {
        const PageMaps maps = MapsOf(c.maps);
        DerivedModel model(maps, clock);
        model.configure(c.settings);
        EXPECT_EQ(KindsOf(model), c.expected) << c.maps.size();
        // No reading has been passed in yet; the list of values must already match the entries one
        // to one.
        EXPECT_EQ(model.values().size(), model.entries().size());
    }
}

TEST(DerivedModel, ValuesComeFromTheReadingsThroughTheKinds) {
    // The kinds in another order than the formulas name them.
    const PageMaps maps = MapsOf({"press", "humi", "rain", "temp"});
    // Day 100 at 01:00. The three hours that follow end at 04:00 of the same day, so the day's
    // rain is not reset on the way.
    FakeClock clock(100 * 86400 + 3600);
    // The local midnight is handed in as a function; this one cuts whole days of 86,400 s and
    // makes the result independent of the machine's time zone.
    DerivedModel model(maps, clock, [](std::int64_t t) { return t - t % 86400; });
    DerivedSettings settings;
    settings.location.altitude = 100;
    model.configure(settings);
    Readings r{};
    // The keys follow the order given to MapsOf: 0 is press, 1 humi, 2 rain, 3 temp. A model that
    // took keys by position would mix up the quantities here.
    r[0][0] = {true, 1000.f, 0};
    r[0][1] = {true, 50.f, 0};
    r[0][2] = {true, 12.5f, 0};
    r[0][3] = {true, 20.f, 0};
    model.update(r);
    ASSERT_TRUE(model.value("dew") && model.value("dew")->present);
    // At the entries' one decimal: 9.26, 19.85 (no wind entry on the maps:
    // calm), 1011.71.
    EXPECT_NEAR(model.value("dew")->value, 9.3, 1e-4);
    EXPECT_NEAR(model.value("feels")->value, 19.8, 1e-4);
    EXPECT_NEAR(model.value("slp")->value, 1011.7, 1e-3);
    // A single reading has no counterpart three hours back, so the change is absent and its word
    // is empty, while the rain sum already exists as 0 because the first counter value is only the
    // start.
    EXPECT_FALSE(model.value("ptend")->present);
    EXPECT_EQ(model.tendency(), "");
    EXPECT_NEAR(model.value("rainday")->value, 0.0, 1e-6);

    // Three hours on, with rain and a falling pressure.
    for (int minute = 1; minute <= 180; ++minute) {
        // 180 steps of 60 s make 10,800 s, exactly three hours. The pressure ends at 1000 - 1.8 =
        // 998.2 and the counter at 12.5 + 18 = 30.5, of which the last 60 steps bring 6 mm.
        clock.advance(60);
        r[0][0].value = 1000.f - 0.01f * minute;
        r[0][2].value = 12.5f + 0.1f * minute;
        model.update(r);
    }
    ASSERT_TRUE(model.value("ptend")->present);
    EXPECT_NEAR(model.value("ptend")->value, -1.8, 1e-4);
    EXPECT_EQ(model.tendency(), "spada");
    EXPECT_NEAR(model.value("rainday")->value, 18.0, 0.01);
    EXPECT_NEAR(model.value("rain1h")->value, 6.0, 0.01);
    EXPECT_NEAR(model.value("rain24h")->value, 18.0, 0.01);

    // A reading without humidity: no dew point or feels-like, the rest stays.
    r[0][1].present = false;
    model.update(r);
    EXPECT_FALSE(model.value("dew")->present);
    EXPECT_FALSE(model.value("feels")->present);
    EXPECT_TRUE(model.value("slp")->present);
}

// A map with no wind entry counts as calm, but a wind entry whose value is missing makes feels
// absent, since the wind is then unknown and not zero.
TEST(DerivedModel, AWindEntryWithoutAValueGivesNoFeelsLike) {
    const PageMaps maps = MapsOf({"temp", "humi", "wind"});
    FakeClock clock;
    DerivedModel model(maps, clock);
    // Default settings: the switches are on and no altitude is set, which is enough for feels.
    model.configure({});
    Readings r{};
    r[0][0] = {true, 30.f, 0};
    r[0][1] = {true, 70.f, 0};
    r[0][2] = {true, 2.f, 0};
    model.update(r);
    ASSERT_TRUE(model.value("feels")->present);
    EXPECT_NEAR(model.value("feels")->value, 34.4, 1e-4);  // 34.37 at one decimal
    r[0][2].present = false;
    model.update(r);
    EXPECT_FALSE(model.value("feels")->present);
}

TEST(DerivedSettings, AreReadFromSectionsDerivedAndStation) {
    TempWorkDir dir;
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before IniFile reads it. The altitude is written with a decimal comma and blanks around it
    // and must still give 123.5.
    std::ofstream(dir.file("Konfiguracja.ini"))
        << "[Derived]\ndew=0\nrain=0\n[Station]\nAltitude= 123,5 \nLatitude=abc\nLongitude=200\n";
    const DerivedSettings s = derived::ReadDerivedSettings(IniFile(dir.file("Konfiguracja.ini")));
    EXPECT_FALSE(s.dew);
    EXPECT_FALSE(s.rain);
    // Keys that the section leaves out keep their default, which is on.
    EXPECT_TRUE(s.feels);
    EXPECT_TRUE(s.slp);
    EXPECT_TRUE(s.ptend);
    // Asserted, since the next line dereferences the optional.
    ASSERT_TRUE(s.location.altitude);
    EXPECT_DOUBLE_EQ(*s.location.altitude, 123.5);
    EXPECT_FALSE(s.location.latitude);   // not a number
    EXPECT_FALSE(s.location.longitude);  // out of range
    // A missing file is no error: it gives the same settings as an empty one, with each switch on
    // and no location.
    const DerivedSettings none = derived::ReadDerivedSettings(IniFile(dir.file("missing.ini")));
    EXPECT_TRUE(none.dew && none.feels && none.slp && none.ptend && none.rain);
    EXPECT_FALSE(none.location.altitude);
}
