// Who may follow this copy's presence: the one rule every part that is asked
// for a presence subscription goes by (the alarms' phones, feeds that need
// the contact). Read from Konfiguracja.ini at every call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "IniFile.h"

namespace remote {

// The JIDs besides the account's own that may: [Account] AllowedClients
// and [Alarms] Notify.
std::vector<std::string> SubscriptionAllowed(const IniFile& config);

// True when the bare part of `from` is this account's own JID (ownJid may
// carry a resource) or one of `allowed`; letter case does not matter.
bool ApprovesSubscription(std::string_view from, std::string_view ownJid,
                          const std::vector<std::string>& allowed);
// The same with `allowed` read from Konfiguracja.ini now.
bool ApprovesSubscription(std::string_view from, std::string_view ownJid);

// The presence that answers a subscription request: "subscribed" for an
// approved sender, "unsubscribed" for anyone else.
std::string SubscriptionAnswer(std::string_view from, std::string_view ownJid,
                               const std::vector<std::string>& allowed);
std::string SubscriptionAnswer(std::string_view from, std::string_view ownJid);

}  // namespace remote
