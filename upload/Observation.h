// What goes to the weather networks: the station's readings by kind, in SI
// units as the data maps give them, each one present only when its kind
// is on a page and holds a value. Conversions to the networks' units and
// the fixed-decimal text the requests carry live here too.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PageMaps.h"
#include "Readings.h"

namespace upload {

struct Observation {
    std::optional<double> temperatureC;  // temp
    std::optional<double> humidity;      // humi, %
    std::optional<double> seaLevelHpa;   // slp: never the station's own pressure
    std::optional<double> dewPointC;     // dew
    std::optional<double> windMs;        // wind
    std::optional<double> gustMs;        // gust
    std::optional<double> windDir;       // wdir, degrees
    std::optional<double> rainHourMm;    // rain1h
    std::optional<double> rainDayMm;     // rainday
    std::optional<double> rain24hMm;     // rain24h

    // True when at least one field holds a value.
    bool any() const;
};

// The first entry of each kind that holds a finite value, page by page.
Observation ObservationOf(const PageMaps& pages, const Readings& readings);

// Values computed from the readings (the derived values: `slp`, `dew`,
// `rain1h`, `rainday`, …) by kind, filling the fields the maps left empty.
void AddComputed(Observation& o, const std::vector<std::pair<std::string, Reading>>& computed);

double Fahrenheit(double celsius);
double Mph(double metresPerSecond);
double InchesOfMercury(double hectopascals);
double Inches(double millimetres);

// `value` rounded half away from zero to `decimals`, a point between,
// never "-0".
std::string Fixed(double value, int decimals);

}  // namespace upload
