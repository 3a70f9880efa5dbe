// The derived values as a model beside the page model: their entries
// (kind, caption, unit, decimals; on page "Obliczone") and their values,
// computed from each decoded reading through the data maps' kinds (temp,
// humi, press, wind, rain). The station service feeds it every reading
// before any feed looks at the readings; the feeds, the history and the
// window's extra tab read it like one more page. A reading only feeds the
// rain counter and the minute marks; the values are worked out when they
// are first read after it. It never touches the readings table or the
// station's packet.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "IniFile.h"
#include "PageMaps.h"
#include "Readings.h"
#include "StationLocation.h"
#include "Sums.h"

namespace derived {

// The caption of the derived values' page (UTF-8).
inline constexpr const char* kPageName = "Obliczone";

// Section Derived and the station's place.
struct DerivedSettings {
    bool dew = true;
    bool feels = true;
    bool slp = true;
    bool ptend = true;
    bool rain = true;
    StationLocation location;
};
DerivedSettings ReadDerivedSettings(const IniFile& config);

// One derived value's entry, like a data-map entry's (texts in UTF-8; the
// unit as the window shows it).
struct DerivedEntry {
    std::string kind;  // dew, feels, slp, ptend, rainday, rain1h, rain24h
    std::string caption;
    std::string subtitle;
    std::string unit;
    int decimals = 1;
};

class DerivedModel : public QObject {
    Q_OBJECT
  public:
    // `maps` and `clock` outlive the model; `midnightOf` gives the start of
    // a local day (tests give their own).
    DerivedModel(const PageMaps& maps, const Clock& clock,
                 RainSums::MidnightOf midnightOf = LocalMidnight, QObject* parent = nullptr);

    // The entries again from the settings and the maps' kinds; the sums
    // start anew. entriesChanged() follows.
    void configure(const DerivedSettings& settings);
    // The values from `readings`, decoded with the maps, at the clock's now.
    void update(const Readings& readings);
    // The pressure's samples of the last hours from the history (time, hPa,
    // in time order), so the tendency need not wait three hours after a
    // start; nothing once readings have come, or without a ptend entry.
    void seedPressure(const std::vector<std::pair<std::int64_t, double>>& samples);
    // The same for the rain counter (since the day's start or 24 hours,
    // whichever is longer), so the rain sums go on over a restart.
    void seedRain(const std::vector<std::pair<std::int64_t, double>>& samples);

    // In page order; values() runs beside them.
    const std::vector<DerivedEntry>& entries() const { return entries_; }
    const std::vector<Reading>& values() const;
    // The entry of `kind`, or none.
    const Reading* value(const std::string& kind) const;
    // The word for ptend's value ("rośnie", "spada", "stałe"), "" without one.
    const std::string& tendency() const;
    // Counts the changes of entries().
    unsigned generation() const { return generation_; }

  Q_SIGNALS:
    void entriesChanged();

  private:
    struct Input {
        std::size_t page = 0;
        unsigned key = 0;
        bool known = false;
    };
    Input find(const char* kind) const;
    std::optional<double> read(const Readings& readings, const Input& input) const;
    // The values from the last reading's inputs.
    void compute() const;
    void add(const char* kind, const char* caption, const char* subtitle, const std::string& unit,
             int decimals);

    const PageMaps& maps_;
    const Clock& clock_;
    RainSums::MidnightOf midnightOf_;
    DerivedSettings settings_;
    Input temp_, humi_, press_, wind_, rain_;
    std::vector<DerivedEntry> entries_;
    // The last reading's inputs and time.
    std::optional<double> t_, h_, p_, w_, r_;
    std::int64_t now_ = 0;
    mutable bool stale_ = false;
    mutable std::vector<Reading> values_;
    mutable std::string tendency_;
    RainSums rain_sums_;
    PressureTendency pressure_;
    unsigned generation_ = 0;
};

}  // namespace derived
