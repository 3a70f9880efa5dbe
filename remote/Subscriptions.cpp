// Who may follow this copy's presence (Subscriptions.h).
#include "Subscriptions.h"

#include "Senders.h"
#include "Settings.h"
#include "XmlText.h"

namespace remote {

std::vector<std::string> SubscriptionAllowed(const IniFile& config) {
    // The two lists are simply joined. A JID named in both appears twice, which does no harm
    // because the list is only searched for a match.
    std::vector<std::string> allowed =
        ParseAllowedClients(settings::Text(config, settings::kAllowedClients));
    for (std::string& jid : ParseAllowedClients(settings::Text(config, settings::kAlarmsNotify)))
        allowed.push_back(std::move(jid));
    return allowed;
}

bool ApprovesSubscription(std::string_view from, std::string_view ownJid,
                          const std::vector<std::string>& allowed) {
    // The same check as for commands, built anew for each request, so an empty or resource-only
    // sender is refused here too.
    return SenderCheck(ownJid, allowed).Allows(from);
}

bool ApprovesSubscription(std::string_view from, std::string_view ownJid) {
    return ApprovesSubscription(from, ownJid, SubscriptionAllowed(IniFile(kConfigFile)));
}

std::string SubscriptionAnswer(std::string_view from, std::string_view ownJid) {
    // The file is read once and the list handed on, so the overload below does not read it again.
    return SubscriptionAnswer(from, ownJid, SubscriptionAllowed(IniFile(kConfigFile)));
}

std::string SubscriptionAnswer(std::string_view from, std::string_view ownJid,
                               const std::vector<std::string>& allowed) {
    const bool approved = ApprovesSubscription(from, ownJid, allowed);
    const std::size_t slash = from.find('/');
    // The answer goes to the bare JID: a request from "a@b/c" is answered to "a@b". Without a
    // slash the whole text is taken.
    const std::string_view bare = from.substr(0, slash);
    // The address comes from the request, so it is escaped before it goes into the markup.
    return "<presence to='" + XmlEscape(bare) + "' type='" +
           (approved ? "subscribed" : "unsubscribed") + "'/>";
}

}  // namespace remote
