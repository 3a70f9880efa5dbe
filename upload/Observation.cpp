/*
 * Gathers the station's readings into one Observation and turns its SI values into other units and
 * fixed-decimal text. One table ties kind names to members, and both filling functions look kinds
 * up there and write a slot only while it is empty. ObservationOf therefore has to run before
 * AddComputed for the maps' readings to win over computed values.
 */
#include "Observation.h"

#include <cmath>
#include <map>

#include "ValueText.h"

namespace upload {

bool Observation::any() const {
    for (const std::optional<double>* f :
         {&temperatureC, &humidity, &seaLevelHpa, &dewPointC, &windMs, &gustMs, &windDir,
          &rainHourMm, &rainDayMm, &rain24hMm})
        if (f->has_value()) return true;
    return false;
}

namespace {

using Field = std::optional<double> Observation::*;

// Pointers to members let one lookup serve every field. A new field needs an entry here to be
// filled, and a place in the list in any() to count.
const std::map<std::string, Field>& Fields() {
    static const std::map<std::string, Field> fields = {
        {"temp", &Observation::temperatureC}, {"humi", &Observation::humidity},
        {"slp", &Observation::seaLevelHpa},   {"dew", &Observation::dewPointC},
        {"wind", &Observation::windMs},       {"gust", &Observation::gustMs},
        {"wdir", &Observation::windDir},      {"rain1h", &Observation::rainHourMm},
        {"rainday", &Observation::rainDayMm}, {"rain24h", &Observation::rain24hMm},
    };
    return fields;
}

}  // namespace

Observation ObservationOf(const PageMaps& pages, const Readings& readings) {
    Observation o;
    const std::map<std::string, Field>& fields = Fields();
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (const auto& [key, entry] : pages[page].entries) {
            const auto field = fields.find(entry.kind);
            // The key is checked before it indexes the page's readings below.
            if (field == fields.end() || key >= kMaxEntries) continue;
            const Reading& r = readings[page][key];
            if (!r.present || !std::isfinite(r.value)) continue;
            std::optional<double>& slot = o.*(field->second);
            // With temp on pages 0 and 1, page 0's value stays; an absent or non-finite reading
            // was skipped above and does not claim the slot.
            if (!slot) slot = static_cast<double>(r.value);
        }
    }
    return o;
}

void AddComputed(Observation& o, const std::vector<std::pair<std::string, Reading>>& computed) {
    for (const auto& [kind, r] : computed) {
        const auto field = Fields().find(kind);
        if (field == Fields().end() || !r.present || !std::isfinite(r.value)) continue;
        std::optional<double>& slot = o.*(field->second);
        if (!slot) slot = static_cast<double>(r.value);
    }
}

double Fahrenheit(double celsius) {
    return celsius * 9.0 / 5.0 + 32.0;
}
double Mph(double metresPerSecond) {
    return metresPerSecond / 0.44704;
}
double InchesOfMercury(double hectopascals) {
    return hectopascals / 33.8638866667;
}
double Inches(double millimetres) {
    return millimetres / 25.4;
}

std::string Fixed(double value, int decimals) {
    // 1.005 to two decimals scales to 100.49999999999999; the nudge lifts it past the half, giving
    // 101 and so 1.01.
    const double scale = std::pow(10.0, decimals);
    // Halves go away from zero; the nudge keeps a half that binary cannot
    // hold exactly (0.15 is 0.1499...) from going down.
    const double rounded = std::round(value * scale + (value >= 0 ? 1e-9 : -1e-9)) / scale;
    return ValueText(rounded, decimals);
}

}  // namespace upload
