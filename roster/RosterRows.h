// What the roster window lists, worked out from the engine's roster without
// any widget: the server rows, whether the chosen server has gone offline,
// and the probe marks that make each showing probe every contact once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "XmppRecords.h"

namespace roster {

using RosterMap = std::map<std::string, TROSTER>;

// The body every contact is sent when the window is shown; a server copy
// takes it as a command and attaches the probing client.
inline constexpr const char* kProbeBody = "at+itworks?";

// One listed server copy.
struct RosterRow {
    std::string jid;       // bare JID of the contact
    std::string resource;  // the server copy's resource
    std::string status;    // status text of the resource's last presence

    std::string fullJid() const { return jid + "/" + resource; }
    bool operator==(const RosterRow&) const = default;
};

struct RosterRows {
    std::vector<RosterRow> rows;  // by bare JID, then by resource
    // The full JID `remoteJid` named has sent "unavailable": the caller
    // forgets it.
    bool chosenServerGone = false;
};

// A resource is listed when its name holds "Serwer" (letter case as
// written) and its last presence is not "unavailable".
bool IsListedServer(const std::string& resource, const TPRESENCE& presence);

// The rows for `roster`; `remoteJid` is the chosen server's full JID (may
// be empty).
RosterRows BuildRosterRows(const RosterMap& roster, const std::string& remoteJid);

// The first row the window would list, if any.
std::optional<RosterRow> FirstServerRow(const RosterMap& roster);

// Which contacts have been probed during the current showing.
class ProbeMarks {
  public:
    // Marks every contact of `roster` not yet marked and returns their bare
    // JIDs in ascending order: the probes to send.
    std::vector<std::string> TakeUnprobed(const RosterMap& roster);
    // Forgets every mark, so the next showing probes every contact again
    // (also one that left the roster and came back meanwhile).
    void Clear() { marks_.clear(); }
    bool IsMarked(const std::string& jid) const;

  private:
    std::map<std::string, bool> marks_;
};

}  // namespace roster
