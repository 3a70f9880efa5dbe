// The weather networks the station's readings go to, and their sections
// `Upload.<network>` of Konfiguracja.ini: each network's published
// address, its shortest interval, and what a section sets. Also the
// station's place (section Station), which CWOP's packets carry.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "IniFile.h"
#include "Settings.h"
#include "StationLocation.h"

namespace upload {

enum class Network { WU, PWSweather, WOW, Windy, CWOP };
inline constexpr std::array<Network, 5> kNetworks = {Network::WU, Network::PWSweather, Network::WOW,
                                                     Network::Windy, Network::CWOP};

struct NetworkInfo {
    Network network;
    const char* name;    // the part of the section name after "Upload."
    int minimumSeconds;  // the network's own floor of IntervalSeconds
    const char* url;     // the published address (CWOP: none)
    const char* host;    // CWOP's APRS-IS host
    int port;            // and its port
    bool keyRequired;    // CWOP's passcode is optional
    const settings::Key*
        keys;  // Enabled, StationId, Key, IntervalSeconds, Url/Host, Port/-, CAFile
};

const NetworkInfo& InfoOf(Network network);
// By name, as --set-upload-key takes it (letter case does not matter).
std::optional<Network> NetworkNamed(const std::string& name);
// The section's `Key` entry of the settings table.
const settings::Key& KeyEntry(Network network);

struct UploadSettings {
    Network network = Network::WU;
    bool enabled = false;
    std::string stationId;
    std::string storedKey;  // as stored: only an "enc1:" form is ever used
    int intervalSeconds = 60;
    std::string url;   // WU, PWSweather, WOW, Windy
    std::string host;  // CWOP
    int port = 0;
    std::string caFile;  // "" for the system's certificates only
};

UploadSettings ReadUploadSettings(const IniFile& ini, Network network);

// Where the station stands ([Station] Latitude, Longitude, Altitude): read
// through ReadStationLocation (StationLocation.h).

}  // namespace upload
