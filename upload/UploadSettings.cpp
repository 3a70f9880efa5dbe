/*
 * Ties each network to the keys of its section and to its built-in values, and reads a section
 * into UploadSettings. InfoOf picks the network's row of kInfo, and the other functions work from
 * those rows. Keys are found by position, so the order within the key arrays is a contract with
 * the code that reads them.
 */
#include "UploadSettings.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace upload {

namespace {

using namespace settings;

// The address stands twice to fill the port's place, which is read for CWOP alone; this keeps
// CAFile at index 6 in each array.
const Key kWuKeys[] = {kWuEnabled, kWuStationId, kWuKey, kWuInterval, kWuUrl, kWuUrl, kWuCaFile};
const Key kPwsKeys[] = {kPwsEnabled, kPwsStationId, kPwsKey,   kPwsInterval,
                        kPwsUrl,     kPwsUrl,       kPwsCaFile};
const Key kWowKeys[] = {kWowEnabled, kWowStationId, kWowKey,   kWowInterval,
                        kWowUrl,     kWowUrl,       kWowCaFile};
const Key kWindyKeys[] = {kWindyEnabled, kWindyStationId, kWindyKey,   kWindyInterval,
                          kWindyUrl,     kWindyUrl,       kWindyCaFile};
const Key kCwopKeys[] = {kCwopEnabled, kCwopStationId, kCwopKey,   kCwopInterval,
                         kCwopHost,    kCwopPort,      kCwopCaFile};

// The rows must stand in the order of enum Network, because InfoOf uses the enum's value as the
// index: WOW is 2, the third row.
const NetworkInfo kInfo[] = {
    {Network::WU, "WU", 60, kWuUrl.text, "", 0, true, kWuKeys},
    {Network::PWSweather, "PWSweather", 60, kPwsUrl.text, "", 0, true, kPwsKeys},
    {Network::WOW, "WOW", 300, kWowUrl.text, "", 0, true, kWowKeys},
    {Network::Windy, "Windy", 300, kWindyUrl.text, "", 0, true, kWindyKeys},
    {Network::CWOP, "CWOP", 300, "", kCwopHost.text, static_cast<int>(kCwopPort.number), false,
     kCwopKeys},
};

}  // namespace

const NetworkInfo& InfoOf(Network network) {
    return kInfo[static_cast<int>(network)];
}

std::optional<Network> NetworkNamed(const std::string& name) {
    for (const NetworkInfo& info : kInfo)
        if (QString::fromStdString(name).compare(QString::fromLatin1(info.name),
                                                 Qt::CaseInsensitive) == 0)
            return info.network;
    return std::nullopt;
}

const Key& KeyEntry(Network network) {
    return InfoOf(network).keys[2];
}

UploadSettings ReadUploadSettings(const IniFile& ini, Network network) {
    const NetworkInfo& info = InfoOf(network);
    UploadSettings s;
    s.network = network;
    s.enabled = Flag(ini, info.keys[0]);
    s.stationId = Text(ini, info.keys[1]);
    s.storedKey = Text(ini, info.keys[2]);
    // The network's floor wins over a shorter setting: 30 for WOW becomes 300, while 600 stays.
    s.intervalSeconds =
        std::max<int>(static_cast<int>(Number(ini, info.keys[3])), info.minimumSeconds);
    // Only the address fields of the network's own transport are filled; the others keep their
    // defaults.
    if (network == Network::CWOP) {
        s.host = Text(ini, info.keys[4]);
        if (s.host.empty()) s.host = info.host;
        s.port = static_cast<int>(Number(ini, info.keys[5]));
    } else {
        s.url = Text(ini, info.keys[4]);
        if (s.url.empty()) s.url = info.url;
    }
    s.caFile = Text(ini, info.keys[6]);
    return s;
}

}  // namespace upload
