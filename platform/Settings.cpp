/*
 * Joins the key descriptions to the INI files they live in. Accessors that take an IniFile pass
 * the key's section, name, default and bounds to it; those that take only a key find the file
 * through PathOf, open it for that one call and hand over to the first group. A key's kind is not
 * checked on these reads and writes, so the caller has to pick the accessor that fits it.
 */
#include "Settings.h"

#include "SerialSettings.h"

namespace settings {

const std::vector<Key>& Table() {
    // Built at the first call and shared afterwards, so the returned reference stays valid for the
    // rest of the run. A key left out here still works through the accessors but is unknown to
    // anything that walks the table.
    static const std::vector<Key> table = {
        kHc12,
        kPathToDataMaps,
        kReconnectSeconds,
        kServer,
        kPort,
        kDomain,
        kTls,
        kCaFile,
        kUser,
        kPassword,
        kAllowedClients,
        kAllowPlainPassword,
        kSignInSeconds,
        kHistoryEnabled,
        kKeepDays,
        kArchiveYears,
        kChartUrl,
        kWebEnabled,
        kWebListen,
        kWebHosts,
        kMqttEnabled,
        kMqttHost,
        kMqttPort,
        kMqttTls,
        kMqttCaFile,
        kMqttUser,
        kMqttPassword,
        kMqttTopic,
        kMqttDiscovery,
        kMqttDiscoveryPrefix,
        kAlarmsStationLostSeconds,
        kAlarmsRecords,
        kAlarmsNotify,
        kAlarmsCheckSeconds,
        kWatchSeconds,
        kAltitude,
        kLatitude,
        kLongitude,
        kDerivedDew,
        kDerivedFeels,
        kDerivedSlp,
        kDerivedPtend,
        kDerivedRain,
        kWuEnabled,
        kWuStationId,
        kWuKey,
        kWuInterval,
        kWuUrl,
        kWuCaFile,
        kPwsEnabled,
        kPwsStationId,
        kPwsKey,
        kPwsInterval,
        kPwsUrl,
        kPwsCaFile,
        kWowEnabled,
        kWowStationId,
        kWowKey,
        kWowInterval,
        kWowUrl,
        kWowCaFile,
        kWindyEnabled,
        kWindyStationId,
        kWindyKey,
        kWindyInterval,
        kWindyUrl,
        kWindyCaFile,
        kCwopEnabled,
        kCwopStationId,
        kCwopKey,
        kCwopInterval,
        kCwopHost,
        kCwopPort,
        kCwopCaFile,
        kPublishEnabled,
        kPublishService,
        kPublishNode,
        kPublishAccess,
        kPublishSubscribers,
        kPublishMinIntervalMs,
        kPublishWebSocket,
        kPublishVisitorDomain,
        kSerialPort,
        kBaudRate,
        kCustomBaudRate,
        kStopBits,
        kDataBits,
        kParity,
        kFlowControl,
    };
    return table;
}

std::string DefaultText(const Key& key) {
    // Needed because a key without a default still holds number 0: kPort would otherwise show "0"
    // instead of nothing.
    if (!key.hasDefault) return {};
    return key.kind == Kind::Text ? std::string(key.text) : std::to_string(key.number);
}

std::string PathOf(File file) {
    // The port file's path is worked out from the current directory at each call, so a change of
    // directory changes which file is meant.
    return file == File::Port ? ConfigPortPath() : std::string(kConfigFile);
}

bool Flag(const IniFile& ini, const Key& key) {
    return ini.readBool(key.section, key.name, key.number != 0);
}

long Number(const IniFile& ini, const Key& key) {
    // For a key without a default, key.number is 0. kPort's range starts at 1, so a result of 0
    // can only mean that it is not set.
    return ini.readInteger(key.section, key.name, key.number, key.min, key.max);
}

std::string Text(const IniFile& ini, const Key& key) {
    return ini.readString(key.section, key.name, key.text);
}

void SetFlag(const IniFile& ini, const Key& key, bool value) {
    ini.writeBool(key.section, key.name, value);
}

void SetNumber(const IniFile& ini, const Key& key, long value) {
    // The bounds are not applied on writing. A number outside them is passed on as it is and
    // counts as missing at the next read, so callers must check the range first.
    ini.writeInteger(key.section, key.name, value);
}

void SetText(const IniFile& ini, const Key& key, const std::string& value) {
    ini.writeString(key.section, key.name, value);
}

// Only neighbours are grouped: sections A, A, B lead to two writes, but A, B, A to three, so
// callers should keep a section's keys together. All keys must belong to the file behind `ini`,
// since key.file is not looked at.
void SetTexts(const IniFile& ini, const std::vector<std::pair<Key, std::string>>& values) {
    for (std::size_t first = 0; first < values.size();) {
        // Held as std::string so that == compares the characters; two const char* would compare
        // addresses.
        const std::string section = values[first].first.section;
        std::vector<std::pair<std::string, std::string>> lines;
        // The first pass always matches its own section, so `first` moves on at least once and the
        // outer loop ends.
        for (; first < values.size() && section == values[first].first.section; ++first)
            lines.emplace_back(values[first].first.name, values[first].second);
        ini.writeStrings(section, lines);
    }
}

bool Flag(const Key& key) {
    // The temporary IniFile lives until the end of this full expression, which covers the whole
    // read.
    return Flag(IniFile(PathOf(key.file)), key);
}

long Number(const Key& key) {
    return Number(IniFile(PathOf(key.file)), key);
}

std::string Text(const Key& key) {
    return Text(IniFile(PathOf(key.file)), key);
}

void SetFlag(const Key& key, bool value) {
    SetFlag(IniFile(PathOf(key.file)), key, value);
}

void SetText(const Key& key, const std::string& value) {
    SetText(IniFile(PathOf(key.file)), key, value);
}

}  // namespace settings
