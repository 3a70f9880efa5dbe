/*
 * Turns the Publish section into a PublishSettings and judges whether it can be used. Reading
 * never fails or rejects anything, so SettingsProblem() has to be asked before the result is used,
 * as the feed does when publishing is enabled.
 */
#include "PublishSettings.h"

#include "MqttSettings.h"
#include "Senders.h"
#include "Settings.h"

namespace publish {

PublishSettings ReadPublishSettings(const IniFile& ini, const std::string& station) {
    using namespace settings;
    PublishSettings s;
    s.enabled = Flag(ini, kPublishEnabled);
    s.service = Text(ini, kPublishService);
    s.node = Text(ini, kPublishNode);
    // Without a configured node, each station gets its own, named after its reduced host name.
    if (s.node.empty()) s.node = "wiatrownik/" + mqtt::ReduceName(station);
    s.access = Text(ini, kPublishAccess);
    s.subscribers = remote::ParseAllowedClients(Text(ini, kPublishSubscribers));
    s.minIntervalMs = static_cast<int>(Number(ini, kPublishMinIntervalMs));
    s.webSocket = Text(ini, kPublishWebSocket);
    s.visitorDomain = Text(ini, kPublishVisitorDomain);
    return s;
}

std::string SettingsProblem(const PublishSettings& s) {
    // The comparison is exact, so "Open" counts as unknown.
    if (s.access != "open" && s.access != "presence" && s.access != "whitelist")
        return "PubSub: Access=" + s.access +
               " w sekcji Publish nie jest znane (open, presence albo whitelist); publikowanie "
               "wyłączone";
    // An empty service means the account's own node, the one place where presence is accepted.
    if (s.access == "presence" && !s.service.empty())
        return "PubSub: Access=presence działa tylko z własnym węzłem konta (puste Service); "
               "usługa " +
               s.service + " zna tylko open i whitelist; publikowanie wyłączone";
    return {};
}

}  // namespace publish
