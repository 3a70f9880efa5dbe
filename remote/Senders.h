// Who may command the station: the account's own bare JID (server and
// clients share one account by default) and the bare JIDs listed in
// `AllowedClients` of section `Account`. JIDs compare without regard to
// letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remote {

// The JID without its resource: everything before the first "/".
std::string_view BareJid(std::string_view jid);

// Splits the INI value at ",", trims blanks (spaces, tabs, line ends) from
// each entry and drops empty ones. Entries keep their letters as written.
std::vector<std::string> ParseAllowedClients(std::string_view value);

class SenderCheck {
  public:
    SenderCheck() = default;
    // ownJid may carry a resource; only its bare part counts.
    SenderCheck(std::string_view ownJid, const std::vector<std::string>& allowed);

    // True when the bare part of `from` is the account's own bare JID or one
    // of the allowed ones. An empty or resource-only sender never passes.
    bool Allows(std::string_view from) const;

  private:
    std::string own_;                   // folded bare JID, empty when unknown
    std::vector<std::string> allowed_;  // folded
};

}  // namespace remote
