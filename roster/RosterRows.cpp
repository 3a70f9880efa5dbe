/*
 * Picks the server copies out of the roster and tracks which contacts were probed. BuildRosterRows
 * and FirstServerRow walk the roster in the same order with the same test, so the second gives the
 * first row of the first. ProbeMarks alone keeps state between calls.
 */
#include "RosterRows.h"

namespace roster {

namespace {
const std::string kUnavailable = "unavailable";
}

bool IsListedServer(const std::string& resource, const TPRESENCE& presence) {
    return resource.find("Serwer") != std::string::npos && presence.type != kUnavailable;
}

RosterRows BuildRosterRows(const RosterMap& roster, const std::string& remoteJid) {
    RosterRows result;
    for (const auto& [jid, contact] : roster) {
        for (const auto& [resource, presence] : contact.presences) {
            if (IsListedServer(resource, presence))
                result.rows.push_back({jid, resource, presence.status});
            // Only an "unavailable" presence still held in the roster counts; a chosen server that
            // is merely absent does not set the flag.
            if (presence.type == kUnavailable && jid + "/" + resource == remoteJid)
                result.chosenServerGone = true;
        }
    }
    return result;
}

std::optional<RosterRow> FirstServerRow(const RosterMap& roster) {
    for (const auto& [jid, contact] : roster)
        for (const auto& [resource, presence] : contact.presences)
            if (IsListedServer(resource, presence))
                return RosterRow{jid, resource, presence.status};
    return std::nullopt;
}

std::vector<std::string> ProbeMarks::TakeUnprobed(const RosterMap& roster) {
    std::vector<std::string> due;
    for (const auto& [jid, contact] : roster) {
        // A contact seen for the first time gets a new entry that starts as false, so it is due
        // once and skipped until Clear.
        bool& marked = marks_[jid];
        if (marked) continue;
        marked = true;
        due.push_back(jid);
    }
    return due;
}

bool ProbeMarks::IsMarked(const std::string& jid) const {
    const auto it = marks_.find(jid);
    return it != marks_.end() && it->second;
}

}  // namespace roster
