// The roster model without a window: what a showing lists and probes, how a
// roster change treats the chosen server (gone, back), and which server
// --remote picks.
#include <gtest/gtest.h>

#include "RosterCases.h"
#include "RosterModel.h"

using namespace rostertest;
using roster::RosterRow;

namespace {

// In byte order "Serwer/altana" comes before "Serwer/dom", so where one contact has both, the row
// of kServer2 precedes that of kServer1. Expected rows and row indexes below rely on this.
const std::string kServer1 = "Serwer/dom/ttyUSB0/C000";
const std::string kServer2 = "Serwer/altana/ttyS1/C004";

using Sent = std::vector<std::pair<std::string, std::string>>;

// The result is compared with the whole of sent, so a missing, extra or reordered probe fails the
// test, as does a body other than kProbeBody.
Sent ProbesTo(const std::vector<std::string>& jids) {
    Sent sent;
    for (const std::string& jid : jids) sent.emplace_back(jid, roster::kProbeBody);
    return sent;
}

class RosterModelTest : public ::testing::Test {
  protected:
    // The connections are made in the constructor body, when the counter and the list they write
    // to are already initialised.
    RosterModelTest() {
        QObject::connect(&model, &roster::RosterModel::rowsChanged, [this] { ++rowsChanged; });
        QObject::connect(&model, &roster::RosterModel::serverChosen,
                         [this](const std::string& jid) { chosen.push_back(jid); });
    }

    // Members are initialised in declaration order, so map and sent must stay above model, which
    // is built from the map and a callback that writes to sent. Tests refill this same map object
    // after construction and expect the model to see the new contents.
    roster::RosterMap map;
    Sent sent;
    roster::RosterModel model{map, [this](const std::string& to, const std::string& body) {
                                  sent.emplace_back(to, body);
                              }};
    int rowsChanged = 0;
    std::vector<std::string> chosen;
};

// Adds the case parameter to the shared fixture, so the TEST_F tests below can use RosterModelTest
// without one.
class RosterModelCase : public RosterModelTest, public ::testing::WithParamInterface<RosterCase> {};

}  // namespace

TEST_P(RosterModelCase, ShowingListsAndProbesAndAChangeForgetsAChosenServerGone) {
    const RosterCase& c = GetParam();
    map = MakeRoster(c.contacts, c.presences);
    model.beginShowing();
    EXPECT_EQ(model.rows(), c.rows);
    EXPECT_EQ(sent, ProbesTo(c.probes));
    EXPECT_EQ(rowsChanged, 1);

    // The roster is the same as at the showing, yet the change must still be signalled, which
    // brings the counter to 2.
    const roster::ChoiceChange change = model.rosterChanged(c.remoteJid, true);
    EXPECT_EQ(model.rows(), c.rows);
    EXPECT_EQ(change.gone, c.chosenServerGone ? c.remoteJid : std::string());
    // The model remembers the server it reported gone; a later change needs that to report it
    // back.
    EXPECT_EQ(model.lost(), change.gone);
    EXPECT_TRUE(change.back.empty());
    EXPECT_EQ(rowsChanged, 2);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(RosterStates, RosterModelCase, ::testing::ValuesIn(RosterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RosterModelTest, ContactArrivingWhileShownIsListedAtOnceAndProbedAtTheNextShowing) {
    map = MakeRoster({kMe}, {{kMe, kServer1, "", ""}});
    model.beginShowing();
    EXPECT_EQ(sent, ProbesTo({kMe}));

    map[kOther].presences[kServer2] = TPRESENCE{"", "", "nowy"};
    model.rosterChanged({}, true);
    EXPECT_EQ(model.rows(),
              (std::vector<RosterRow>{{kOther, kServer2, "nowy"}, {kMe, kServer1, ""}}));
    // sent has not been cleared, so the expected list covers both showings: kMe once from the
    // first, kOther once from this one.
    model.beginShowing();  // shown again without closing: nobody is probed twice
    EXPECT_EQ(sent, ProbesTo({kMe, kOther}));

    // Ending the showing drops the probe marks, so the next one probes both contacts again, now in
    // map order: "ala@" before "tarvel@".
    model.endShowing();
    EXPECT_FALSE(model.probes().IsMarked(kMe));
    sent.clear();
    model.beginShowing();
    EXPECT_EQ(sent, ProbesTo({kOther, kMe}));
}

TEST_F(RosterModelTest, ServerThatWentAwayIsChosenAgainWhenItIsBack) {
    const std::string full1 = kMe + "/" + kServer1;
    map = MakeRoster({kMe}, {{kMe, kServer1, "", ""}, {kMe, kServer2, "", ""}});
    EXPECT_TRUE(model.rosterChanged(full1, true).gone.empty());

    map[kMe].presences[kServer1].type = "unavailable";
    EXPECT_EQ(model.rosterChanged(full1, true).gone, full1);
    EXPECT_EQ(model.rows(), (std::vector<RosterRow>{{kMe, kServer2, ""}}));
    // Still away: nothing to choose; another role does not choose either.
    EXPECT_TRUE(model.rosterChanged({}, true).back.empty());
    map[kMe].presences[kServer1].type = "";
    // The false flag must hold the choice back without using up the remembered server, or the call
    // with true further down would have nothing to return.
    EXPECT_TRUE(model.rosterChanged({}, false).back.empty());
    // A server chosen meanwhile keeps its place.
    EXPECT_TRUE(model.rosterChanged(kMe + "/" + kServer2, true).back.empty());

    const roster::ChoiceChange back = model.rosterChanged({}, true);
    EXPECT_EQ(back.back, full1);
    EXPECT_TRUE(back.gone.empty());
    EXPECT_TRUE(model.lost().empty());
    EXPECT_TRUE(model.rosterChanged({}, true).back.empty()) << "chosen again once";

    // A link that ends forgets the server it waited for.
    map[kMe].presences[kServer1].type = "unavailable";
    // Makes the model remember full1 again, so that forgetLost has something to drop and the empty
    // result at the end means something.
    model.rosterChanged(full1, true);
    model.forgetLost();
    map[kMe].presences[kServer1].type = "";
    EXPECT_TRUE(model.rosterChanged({}, true).back.empty());
}

TEST_F(RosterModelTest, RemoteChoiceRule) {
    struct Case {
        const char* name;
        std::string choice;  // --remote
        std::string chosen;  // the remote model's chosen server
        bool clientRole;
        bool serverListed;
        std::optional<std::string> fixed;      // taken at sign-in
        std::optional<std::string> automatic;  // taken as soon as listed
    };
    const std::string full2 = kMe + "/" + kServer2;
    const Case cases[] = {
        {"UsersChoice", "", "", true, true, std::nullopt, std::nullopt},
        {"AutoTakesTheFirstListed", "auto", "", true, true, std::nullopt, full2},
        {"AutoWaitsForAServer", "auto", "", true, false, std::nullopt, std::nullopt},
        {"AutoKeepsAChosenServer", "auto", "x@y/Serwer", true, true, std::nullopt, std::nullopt},
        {"AutoOnlyInTheClientRole", "auto", "", false, true, std::nullopt, std::nullopt},
        {"FixedJid", "a@b/Serwer/x", "", true, true, "a@b/Serwer/x", std::nullopt},
        {"FixedKeepsAChosenServer", "a@b/Serwer/x", "c@d/Serwer", true, true, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "Klient/1" sorts before "Serwer/...", so the automatic choice must skip a resource that
        // comes first but is no server, and finds nothing when it is the only one.
        map = c.serverListed
                  ? MakeRoster({kMe}, {{kMe, "Klient/1", "", ""}, {kMe, kServer2, "", ""}})
                  : MakeRoster({kMe}, {{kMe, "Klient/1", "", ""}});
        // One model serves all the cases, so each sets its own choice, the empty one included,
        // over the one before.
        model.setChoice(c.choice);
        EXPECT_EQ(model.fixedChoice(c.chosen), c.fixed);
        const std::optional<RosterRow> automatic = model.automaticChoice(c.chosen, c.clientRole);
        EXPECT_EQ(automatic ? std::optional(automatic->fullJid()) : std::nullopt, c.automatic);
    }
}

TEST_F(RosterModelTest, ChoosingARowSaysItsFullJid) {
    map = MakeRoster({kMe}, {{kMe, kServer1, "", ""}, {kMe, kServer2, "", ""}});
    model.beginShowing();
    // Rows are numbered from 0 and kServer2 is row 0, so row 1 is kServer1. Index 2 is just past
    // the end and must emit nothing, leaving a single entry in chosen.
    model.choose(1);
    model.choose(2);  // no such row
    EXPECT_EQ(chosen, std::vector<std::string>{kMe + "/" + kServer1});
}
