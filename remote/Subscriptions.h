// Who may follow this copy's presence: the one rule every part that is asked
// for a presence subscription goes by (the alarms' phones, feeds that need
// the contact). Read from Konfiguracja.ini at every call.
#pragma once

#include <string>
#include <string_view>

namespace remote {

// True when the bare part of `from` is this account's own JID (ownJid may
// carry a resource), one of [Account] AllowedClients or one of
// [Alarms] Notify; letter case does not matter.
bool ApprovesSubscription(std::string_view from, std::string_view ownJid);

// The presence that answers a subscription request: "subscribed" for an
// approved sender, "unsubscribed" for anyone else.
std::string SubscriptionAnswer(std::string_view from, std::string_view ownJid);

}  // namespace remote
