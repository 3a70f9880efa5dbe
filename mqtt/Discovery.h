// What the feed publishes for each data-map entry: its topic name, the
// state text of a reading, and Home Assistant's discovery config.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "MqttSettings.h"
#include "PageMaps.h"

namespace mqtt {

struct FeedEntry {
    unsigned page = 0;        // 0..5
    unsigned key = 0;         // the entry's key on its page
    std::string id;           // the topic name: the kind, or "p<page>e<entry>" (1-based)
    std::string name;         // the entry's caption, UTF-8
    std::string unit;         // UTF-8, "C" given as "°C"
    std::string deviceClass;  // "" where the kind is not known
};

// The entries of all pages in the window's order, each with a unique id: a
// kind that is empty, holds a character outside [A-Za-z0-9_-] or was taken
// by an earlier entry gives way to "p<page>e<entry>".
std::vector<FeedEntry> PlanEntries(const PageMaps& pages);

// Home Assistant's device class for a value kind: temp, humi, press/pres
// and wind have one; any other kind none ("").
std::string DeviceClassFor(const std::string& kind);

// A value as the gauges show it, without their padding: 6 significant
// digits in the general notation ("21.5", "64").
std::string StateText(float value);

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
    // "wiatrownik_<station>_": what every unique_id of this station starts with.
    std::string deviceId() const { return "wiatrownik_" + settings_.station; }
    std::string uniqueIdPrefix() const { return deviceId() + "_"; }
    std::string uniqueId(const FeedEntry& e) const { return uniqueIdPrefix() + e.id; }

  private:
    const MqttSettings& settings_;
};

// The retained discovery config of one entry: compact JSON on one line.
std::string DiscoveryConfig(const FeedEntry& entry, const Topics& topics,
                            const std::string& hostName);

// The unique_id of a discovery config, "" when the payload is none.
std::string ConfigUniqueId(const std::string& payload);

}  // namespace mqtt
