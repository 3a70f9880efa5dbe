// Where the station stands, from section Station of Konfiguracja.ini: the
// altitude in metres above sea level and the latitude and longitude in
// degrees (north and east positive). A key that is missing, is no number or
// lies outside its range is not known. Anything that needs the place (the
// sea-level pressure, sunrise and sunset ...) reads it through here.
#pragma once

#include <optional>

#include "IniFile.h"

struct StationLocation {
    std::optional<double> altitude;   // metres, -500 … 9000
    std::optional<double> latitude;   // degrees, -90 … 90
    std::optional<double> longitude;  // degrees, -180 … 180

    bool operator==(const StationLocation&) const = default;
};

StationLocation ReadStationLocation(const IniFile& config);
