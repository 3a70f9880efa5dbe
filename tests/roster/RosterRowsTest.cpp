// The roster window's rules without a window: which rows a roster gives,
// when the chosen server counts as gone, and which contacts get probed.
#include <gtest/gtest.h>

#include "RosterCases.h"
#include "RosterRows.h"

using namespace rostertest;
using roster::RosterRow;

class RosterRowsCase : public ::testing::TestWithParam<RosterCase> {};

TEST_P(RosterRowsCase, RowsGoneAndProbes) {
    const RosterCase& c = GetParam();
    const roster::RosterMap map = MakeRoster(c.contacts, c.presences);
    const roster::RosterRows built = roster::BuildRosterRows(map, c.remoteJid);
    EXPECT_EQ(built.rows, c.rows);
    EXPECT_EQ(built.chosenServerGone, c.chosenServerGone);

    roster::ProbeMarks marks;
    EXPECT_EQ(marks.TakeUnprobed(map), c.probes);
    for (const std::string& jid : c.probes) EXPECT_TRUE(marks.IsMarked(jid)) << jid;
    // Within one showing every contact is probed once only.
    EXPECT_TRUE(marks.TakeUnprobed(map).empty());

    // The unattended pick is the first row the window would list.
    const std::optional<RosterRow> first = roster::FirstServerRow(map);
    if (c.rows.empty())
        EXPECT_FALSE(first.has_value());
    else
        EXPECT_EQ(first, c.rows.front());
}

INSTANTIATE_TEST_SUITE_P(RosterStates, RosterRowsCase, ::testing::ValuesIn(RosterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RosterRows, FullJidJoinsBareJidAndResource) {
    EXPECT_EQ((RosterRow{kMe, "Serwer/dom/ttyUSB0/C000", ""}).fullJid(),
              kMe + "/Serwer/dom/ttyUSB0/C000");
}

TEST(ProbeMarks, NewContactsAloneUntilClearedThenEveryContactAgain) {
    roster::RosterMap map = MakeRoster({kMe}, {});
    roster::ProbeMarks marks;
    EXPECT_EQ(marks.TakeUnprobed(map), std::vector<std::string>{kMe});

    map[kOther];  // arrives while the window is shown
    EXPECT_EQ(marks.TakeUnprobed(map), std::vector<std::string>{kOther});

    marks.Clear();
    EXPECT_FALSE(marks.IsMarked(kMe));
    EXPECT_EQ(marks.TakeUnprobed(map), (std::vector<std::string>{kOther, kMe}));
}

TEST(ProbeMarks, ContactThatLeftTheRosterIsProbedWhenItReturns) {
    roster::RosterMap map = MakeRoster({kMe, kOther}, {});
    roster::ProbeMarks marks;
    marks.TakeUnprobed(map);
    map.erase(kOther);  // a roster result without it
    marks.Clear();
    map[kOther];  // and a later one with it again
    EXPECT_EQ(marks.TakeUnprobed(map), (std::vector<std::string>{kOther, kMe}));
}
