// What the feed publishes for each data-map entry, derived value and alarm:
// its topic names and Home Assistant's discovery config (a state's text is
// ValueNumber's, display/ValueText.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "DerivedModel.h"
#include "MqttSettings.h"
#include "PageMaps.h"

namespace mqtt {

// The page number of the derived values' entries: their key is their place
// among the derived entries.
inline constexpr unsigned kDerivedPage = 6;

struct FeedEntry {
    unsigned page = 0;        // 0..5, or kDerivedPage
    unsigned key = 0;         // the entry's key on its page
    std::string id;           // the topic name: the kind, or "p<page>e<entry>" (1-based)
    std::string name;         // "caption sub-title" (the caption alone without one), UTF-8
    std::string unit;         // UTF-8, "C" given as "°C"
    std::string deviceClass;  // "" where the kind is not known or has none
    std::string stateClass;   // "" where the kind is not known
    int decimals = 0;         // of the state, from the entry's divisor
};

// What Home Assistant is told of a value kind: its device class and state
// class ("" for none) and, for a kind with a fixed unit, that unit ("").
struct KindClass {
    const char* deviceClass = "";
    const char* stateClass = "";
    const char* unit = "";
};

// The entries of all pages in the window's order, each with a unique id: a
// kind that is empty, holds a character outside [A-Za-z0-9_-] or was taken
// by an earlier entry gives way to "p<page>e<entry>". The derived values
// come last, named by their kinds (with "_" added to one already taken).
std::vector<FeedEntry> PlanEntries(const PageMaps& pages,
                                   const std::vector<derived::DerivedEntry>& derivedEntries = {});

// The classes of the kinds of the data maps (README, "Data maps"): temp
// and tin temperature, humi and hin humidity, press/pres atmospheric
// pressure, wind and gust wind speed (all measurements), rain precipitation
// (a growing total), wdir no class in degrees; of the derived kinds dew
// and feels temperature, slp atmospheric pressure, ptend pressure in hPa,
// rainday precipitation (a growing total, from nought at midnight),
// rain1h and rain24h precipitation (measurements); any other kind nothing.
KindClass ClassOf(const std::string& kind);

// Topics of the feed under its settings.
struct Topics {
    explicit Topics(const MqttSettings& settings) : settings_(settings) {}
    std::string state(const FeedEntry& e) const { return settings_.topic + "/" + e.id + "/state"; }
    std::string availability(const FeedEntry& e) const {
        return settings_.topic + "/" + e.id + "/availability";
    }
    std::string link() const { return settings_.topic + "/link"; }
    std::string status() const { return settings_.topic + "/status"; }
    std::string config(const FeedEntry& e) const {
        return settings_.discoveryPrefix + "/sensor/" + settings_.station + "_" + e.id + "/config";
    }
    std::string configFilter() const { return settings_.discoveryPrefix + "/sensor/+/config"; }
    // The link's connectivity sensor.
    std::string linkConfig() const {
        return settings_.discoveryPrefix + "/binary_sensor/" + settings_.station + "_link/config";
    }
    // An alarm's binary sensor (`id` from AlarmSensorId).
    std::string alarmState(const std::string& id) const {
        return settings_.topic + "/alarm/" + id + "/state";
    }
    std::string alarmConfig(const std::string& id) const {
        return settings_.discoveryPrefix + "/binary_sensor/" + settings_.station + "_alarm_" + id +
               "/config";
    }
    // "wiatrownik_<station>_": what every unique_id of this station starts with.
    std::string deviceId() const { return "wiatrownik_" + settings_.station; }
    std::string uniqueIdPrefix() const { return deviceId() + "_"; }
    std::string uniqueId(const FeedEntry& e) const { return uniqueIdPrefix() + e.id; }

  private:
    const MqttSettings& settings_;
};

// The retained discovery config of one entry: compact JSON on one line.
// `pageUrl`, when given, is the device's configuration_url.
std::string DiscoveryConfig(const FeedEntry& entry, const Topics& topics,
                            const std::string& hostName, const std::string& pageUrl = {});
// The config of the binary sensor that shows the link: on while it is "ok".
std::string LinkConfig(const Topics& topics, const std::string& hostName,
                       const std::string& pageUrl = {});

// One alarm as a binary sensor: ON while it is active.
struct AlarmSensor {
    std::string id;           // AlarmSensorId of the name
    std::string name;         // as the user reads it (UTF-8)
    std::string deviceClass;  // cold, heat or problem
    bool on = false;

    bool operator==(const AlarmSensor&) const = default;
};
// An alarm's name made a topic level and an id: letters without their
// diacritics and digits, in lower case, everything else "_" ("Mróz" is
// "mroz").
std::string AlarmSensorId(const std::string& name);
// The retained discovery config of an alarm's binary sensor.
std::string AlarmConfig(const AlarmSensor& alarm, const Topics& topics, const std::string& hostName,
                        const std::string& pageUrl = {});

// The unique_id of a discovery config, "" when the payload is none. With
// `device`, "" too for a config whose device.identifiers do not hold it
// (Home Assistant takes a single identifier as a plain string too).
std::string ConfigUniqueId(std::string_view payload, const std::string& device = {});

}  // namespace mqtt
