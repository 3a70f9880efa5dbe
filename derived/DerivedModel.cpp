/*
 * Turns decoded readings into a row of calculated values. configure() looks up where the inputs
 * sit, builds the entries they allow and starts the sums anew, so it comes before seeding and
 * updating. update() copies the inputs, feeds the sums and then only marks the values stale. The
 * first read through values(), value() or tendency() runs compute(), which fills values_ index by
 * index beside entries_.
 */
#include "DerivedModel.h"

#include <cmath>

#include "Formulas.h"
#include "Settings.h"
#include "TextCodec.h"
#include "ValueText.h"

namespace derived {

DerivedSettings ReadDerivedSettings(const IniFile& config) {
    DerivedSettings s;
    s.dew = settings::Flag(config, settings::kDerivedDew);
    s.feels = settings::Flag(config, settings::kDerivedFeels);
    s.slp = settings::Flag(config, settings::kDerivedSlp);
    s.ptend = settings::Flag(config, settings::kDerivedPtend);
    s.rain = settings::Flag(config, settings::kDerivedRain);
    s.location = ReadStationLocation(config);
    return s;
}

DerivedModel::DerivedModel(const PageMaps& maps, const Clock& clock,
                           RainSums::MidnightOf midnightOf, QObject* parent)
    : QObject(parent),
      maps_(maps),
      clock_(clock),
      midnightOf_(std::move(midnightOf)),
      rain_sums_(midnightOf_) {}

// The first match in page order wins. Keys from kMaxEntries up are passed over, because read()
// uses the key as an index without a check of its own.
DerivedModel::Input DerivedModel::find(const char* kind) const {
    for (std::size_t p = 0; p < maps_.size(); ++p)
        for (const auto& [key, entry] : maps_[p].entries)
            if (key < kMaxEntries && Trim(entry.kind) == kind) return {p, key, true};
    return {};
}

// Nothing comes back both for a kind the maps lack and for one without a present reading; where
// the difference matters, as for wind, compute() looks at the input's known flag.
std::optional<double> DerivedModel::read(const Readings& readings, const Input& input) const {
    if (!input.known) return std::nullopt;
    const Reading& r = readings[input.page][input.key];
    if (!r.present) return std::nullopt;
    return r.value;
}

void DerivedModel::add(const char* kind, const char* caption, const char* subtitle,
                       const std::string& unit, int decimals) {
    entries_.push_back({kind, caption, subtitle, unit, decimals});
}

void DerivedModel::configure(const DerivedSettings& settings) {
    settings_ = settings;
    temp_ = find("temp");
    humi_ = find("humi");
    press_ = find("press");
    wind_ = find("wind");
    rain_ = find("rain");
    entries_.clear();
    if (settings_.dew && temp_.known && humi_.known) add("dew", "Punkt rosy", "", "°C", 1);
    if (settings_.feels && temp_.known && humi_.known)
        add("feels", "Temperatura odczuwalna", "", "°C", 1);
    // The test is whether an altitude is set, not its value, so a station at 0 m gets the entry
    // too.
    if (settings_.slp && press_.known && temp_.known && settings_.location.altitude)
        add("slp", "Ciśnienie", "n.p.m.", "hPa", 1);
    if (settings_.ptend && press_.known) add("ptend", "Tendencja ciśnienia", "3 h", "hPa", 1);
    if (settings_.rain && rain_.known) {
        // at() finds the key, since find() has just taken it from this same map.
        const Data& rain = maps_[rain_.page].entries.at(rain_.key);
        const std::string unit = TextToUtf8(Trim(rain.unit));
        const int decimals = DecimalsOf(rain.divisor);
        add("rainday", "Opad", "dziś", unit, decimals);
        add("rain1h", "Opad", "1 h", unit, decimals);
        add("rain24h", "Opad", "24 h", unit, decimals);
    }
    // One slot for each entry, because compute() writes values_[i] unchecked. With stale_ cleared
    // below, the slots stay default readings until the next update().
    values_.assign(entries_.size(), Reading{});
    tendency_.clear();
    t_ = h_ = p_ = w_ = r_ = std::nullopt;
    stale_ = false;
    rain_sums_ = RainSums(midnightOf_);
    pressure_ = PressureTendency();
    ++generation_;
    Q_EMIT entriesChanged();
}

// The pointer leads into values_: a later compute() rewrites what it points to and configure() may
// invalidate it, so look it up again rather than keep it.
const Reading* DerivedModel::value(const std::string& kind) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].kind == kind) return &values()[i];
    return nullptr;
}

void DerivedModel::update(const Readings& readings) {
    if (entries_.empty()) return;
    // Only what has to see every reading runs here (the rain counter's
    // falls, the minute marks); the values follow when they are read.
    now_ = clock_.now();
    t_ = read(readings, temp_);
    h_ = read(readings, humi_);
    p_ = read(readings, press_);
    w_ = read(readings, wind_);
    r_ = read(readings, rain_);
    if (p_ && settings_.ptend) pressure_.take(now_, *p_);
    if (r_ && settings_.rain) rain_sums_.take(now_, *r_);
    stale_ = true;
}

// Belongs after configure(), which replaces pressure_ and would drop the samples. Values already
// computed stay as they are until the next update().
void DerivedModel::seedPressure(const std::vector<std::pair<std::int64_t, double>>& samples) {
    if (settings_.ptend && press_.known) pressure_.seed(samples);
}

void DerivedModel::seedRain(const std::vector<std::pair<std::int64_t, double>>& samples) {
    if (settings_.rain && rain_.known) rain_sums_.seed(samples);
}

// Const to the caller, yet the first call after an update() writes the mutable members, so calls
// from several threads would need a lock.
const std::vector<Reading>& DerivedModel::values() const {
    if (stale_) compute();
    return values_;
}

const std::string& DerivedModel::tendency() const {
    if (stale_) compute();
    return tendency_;
}

void DerivedModel::compute() const {
    stale_ = false;
    const std::optional<double>&t = t_, &h = h_, &p = p_, &w = w_, &r = r_;
    // The last reading's time, not the clock's, so a late read still gives the values as of that
    // reading.
    const std::int64_t now = now_;
    tendency_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& kind = entries_[i].kind;
        std::optional<double> v;
        if (kind == "dew" && t && h) {
            v = DewPoint(*t, *h);
        } else if (kind == "feels" && t && h) {
            // Without a wind entry the air counts as calm; with one that
            // has no value now, there is no value either.
            if (!wind_.known || w) v = ApparentTemperature(*t, *h, w.value_or(0));
        } else if (kind == "slp" && p && t && settings_.location.altitude) {
            v = SeaLevelPressure(*p, *t, *settings_.location.altitude);
        } else if (kind == "ptend" && p) {
            v = pressure_.change(now, *p);
            // Chosen before the rounding below: a change of 0.14 says "rośnie" although the value
            // kept is 0.1.
            if (v) tendency_ = TendencyWord(*v);
        } else if (kind == "rainday" && r) {
            v = rain_sums_.day();
        } else if (kind == "rain1h" && r) {
            v = rain_sums_.lastHour(now);
        } else if (kind == "rain24h" && r) {
            v = rain_sums_.lastDay(now);
        }
        // Kept at the entry's decimals, as every feed and the history show it.
        if (v) {
            // With one decimal the scale is 10: 12.34 becomes 123.4, rounds to 123 and is kept as
            // 12.3.
            const double scale = std::pow(10.0, entries_[i].decimals);
            v = std::round(*v * scale) / scale;
        }
        Reading& out = values_[i];
        out.present = v.has_value();
        // The 0 only fills the slot; readers must check present first.
        out.value = v ? static_cast<float>(*v) : 0.0f;
        out.trend = 0;
    }
}

}  // namespace derived
