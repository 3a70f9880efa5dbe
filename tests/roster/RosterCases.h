// Roster states shared by the rule tests and the window tests: each case
// gives the roster, the chosen server, and what the window should list,
// probe and do to the chosen server.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "RosterRows.h"

namespace rostertest {

struct Presence {
    std::string jid;
    std::string resource;
    std::string type;
    std::string status;
};

// A roster built as the engine builds it: contacts from the roster result
// (no presences yet), then presences recorded under their resources.
inline roster::RosterMap MakeRoster(const std::vector<std::string>& contacts,
                                    const std::vector<Presence>& presences) {
    roster::RosterMap map;
    for (const std::string& jid : contacts) map[jid];
    for (const Presence& p : presences) {
        TPRESENCE& slot = map[p.jid].presences[p.resource];
        slot.type = p.type;
        slot.status = p.status;
    }
    return map;
}

struct RosterCase {
    const char* name;
    std::vector<std::string> contacts;
    std::vector<Presence> presences;
    std::string remoteJid;  // chosen server before the refresh
    std::vector<roster::RosterRow> rows;
    bool chosenServerGone;
    std::vector<std::string> probes;  // bare JIDs, in the order sent
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const RosterCase& c, std::ostream* os) {
    *os << c.name;
}

inline const std::string kMe = "tarvel@example.org";
inline const std::string kOther = "ala@example.org";

inline std::vector<RosterCase> RosterCases() {
    const std::string server1 = "Serwer/dom/ttyUSB0/C000";
    const std::string server2 = "Serwer/altana/ttyS1/C004";
    return {
        {"NoContacts", {}, {}, "", {}, false, {}},
        {"ContactWithoutPresence", {kOther}, {}, "", {}, false, {kOther}},
        {"TwoServerResourcesOfOneContact",
         {kMe},
         // Recorded out of order: rows come in byte order of the resource.
         {{kMe, server1, "", "while( 1 ); ..."}, {kMe, server2, "", "drugi"}},
         "",
         {{kMe, server2, "drugi"}, {kMe, server1, "while( 1 ); ..."}},
         false,
         {kMe}},
        {"UnavailableServerNotListed",
         {kMe},
         {{kMe, server1, "unavailable", ""}, {kMe, server2, "", "on"}},
         "",
         {{kMe, server2, "on"}},
         false,
         {kMe}},
        {"ClientOnlyResourceProbedNotListed",
         {kOther},
         {{kOther, "Klient/laptop/1700000000", "", "online"}},
         "",
         {},
         false,
         {kOther}},
        {"LowerCaseSerwerNotListed",
         {kMe},
         {{kMe, "serwer/dom/ttyUSB0/C000", "", ""}, {kMe, "SERWER/dom", "", ""}},
         "",
         {},
         false,
         {kMe}},
        {"SerwerAnywhereInTheResource",
         {kMe},
         {{kMe, "dom/Serwer", "", "x"}},
         "",
         {{kMe, "dom/Serwer", "x"}},
         false,
         {kMe}},
        {"ContactsInOrderOfBareJid",
         {kMe, kOther},
         {{kMe, server1, "", "a"}, {kOther, server1, "", "b"}},
         "",
         {{kOther, server1, "b"}, {kMe, server1, "a"}},
         false,
         {kOther, kMe}},
        {"ChosenServerOffline",
         {kMe},
         {{kMe, server1, "unavailable", ""}, {kMe, server2, "", ""}},
         kMe + "/" + server1,
         {{kMe, server2, ""}},
         true,
         {kMe}},
        {"ChosenServerOnlineStaysChosen",
         {kMe},
         {{kMe, server1, "", ""}},
         kMe + "/" + server1,
         {{kMe, server1, ""}},
         false,
         {kMe}},
        {"OtherResourceOfflineKeepsTheChosenServer",
         {kMe},
         {{kMe, server1, "", ""}, {kMe, server2, "unavailable", ""}},
         kMe + "/" + server1,
         {{kMe, server1, ""}},
         false,
         {kMe}},
        {"OfflineJidDifferingInLetterCaseKeepsTheChosenServer",
         {kMe},
         {{kMe, "serwer/dom/ttyUSB0/C000", "unavailable", ""}},
         kMe + "/" + server1,
         {},
         false,
         {kMe}},
        {"ChosenServerNeverSeenStaysChosen", {kMe}, {}, kMe + "/" + server1, {}, false, {kMe}},
    };
}

}  // namespace rostertest
