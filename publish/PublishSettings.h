// Section `Publish` of Konfiguracja.ini: the PubSub node the station's
// readings go to, who may subscribe, and what the exported page is told.
#pragma once

#include <string>
#include <vector>

#include "IniFile.h"

namespace publish {

struct PublishSettings {
    bool enabled = false;
    std::string service;                   // a PubSub service's JID; "": the account's own PEP node
    std::string node;                      // "wiatrownik/<station>" by default
    std::string access = "whitelist";      // open | presence | whitelist
    std::vector<std::string> subscribers;  // bare JIDs allowed on a whitelist node
    int minIntervalMs = 1000;
    std::string webSocket;      // for the exported page only
    std::string visitorDomain;  // the anonymous host; its JIDs are visitors
};

// `station` is the host name reduced as MQTT's (display name of the node).
PublishSettings ReadPublishSettings(const IniFile& ini, const std::string& station);

// Why the settings cannot be used ("" when they can), in Polish for the
// journal: an unknown access model, or `presence` on a PubSub service
// (only PEP knows the account's contacts).
std::string SettingsProblem(const PublishSettings& settings);

}  // namespace publish
