// The server's policies about senders, with fake timers for time: which
// relayed names may reach the line, the journal lines about refusals and
// drops that a flood cannot multiply, and the attached clients' set.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AttachedClients.h"
#include "FakeTimers.h"
#include "JournalCapture.h"
#include "RelayName.h"
#include "SenderJournal.h"

namespace {

using station::RelayNameFault;
using namespace std::chrono_literals;

// Faults have an order when several apply: "AT+C007\r\n" has both the prefix and control bytes and
// is reported as ControlByte. HCAT is matched at the start only and in any letter case, so
// "xHCATON" passes, while " HCATON" fails on its leading blank.
TEST(RelayName, OnlyShortPlainNamesThatAreNoRadioCommandNorPrefixed) {
    struct Case {
        // A std::string keeps the row built with length 3 whole; a plain C string would end at its
        // zero byte and test just "a".
        std::string name;
        RelayNameFault fault;
    };
    const Case cases[] = {
        {"itworks", RelayNameFault::None},
        {"", RelayNameFault::None},  // "at+" alone: nothing written, the answer awaited
        {std::string(64, 'a'), RelayNameFault::None},
        {std::string(65, 'a'), RelayNameFault::TooLong},
        {std::string(50'000, 'a'), RelayNameFault::TooLong},
        {"a\rb", RelayNameFault::ControlByte},
        {"AT+C007\r\n", RelayNameFault::ControlByte},
        {"a\nb", RelayNameFault::ControlByte},
        {std::string("a\0b", 3), RelayNameFault::ControlByte},
        {"\x1f", RelayNameFault::ControlByte},
        {"del\x7f", RelayNameFault::ControlByte},
        {"HCATON", RelayNameFault::RadioCommand},
        {"hcaton", RelayNameFault::RadioCommand},
        {"HcAtOfF", RelayNameFault::RadioCommand},
        {"HCAT", RelayNameFault::RadioCommand},
        {"HCA", RelayNameFault::None},
        {"xHCATON", RelayNameFault::None},
        {"zażółć", RelayNameFault::None},  // UTF-8 bytes are no control bytes
        {"7seg", RelayNameFault::None},
        {"X1", RelayNameFault::None},
        {"atx", RelayNameFault::None},
        {"at", RelayNameFault::None},
        {" HCATON", RelayNameFault::FirstByte},
        {" itworks", RelayNameFault::FirstByte},
        {"+x", RelayNameFault::FirstByte},
        {"-", RelayNameFault::FirstByte},
        {"żółw", RelayNameFault::FirstByte},  // a letter, but no ASCII one
        {"at+state", RelayNameFault::Prefixed},
        {"at+", RelayNameFault::Prefixed},
        {"AT+x", RelayNameFault::Prefixed},
        {"aT+state?", RelayNameFault::Prefixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 80));
        EXPECT_EQ(station::CheckRelayName(c.name), c.fault);
    }
}

// The limit counts bytes of the command, with the ellipsis added on top. Exactly 80 bytes pass
// unchanged; 79 plus "łłł" makes 85, and the cut moves back to 79.
TEST(QuoteCommand, CutAtEightyBytesWithAnEllipsis) {
    EXPECT_EQ(remote::QuoteCommand("state?"), "state?");
    EXPECT_EQ(remote::QuoteCommand(std::string(80, 'x')), std::string(80, 'x'));
    EXPECT_EQ(remote::QuoteCommand(std::string(200'000, 'x')), std::string(80, 'x') + "…");
    // Never half a character: "ł" is two bytes, the 80th would split it.
    EXPECT_EQ(remote::QuoteCommand(std::string(79, 'x') + "łłł"), std::string(79, 'x') + "…");
    // Both control bytes become blanks, one for one, so the ESC that would start a terminal
    // sequence is gone and "[2J" stays as plain text.
    EXPECT_EQ(remote::QuoteCommand("a\x01\x1b[2Jb"), "a  [2Jb");
}

// The journal must stay declared last: it is built from the timers, and its callbacks reach the
// timers and lines through this. Members are destroyed in reverse, so it also goes first. Clock
// and timers share one FakeTimers, so Advance moves both together.
struct JournalRig {
    FakeTimers timers;
    std::vector<std::string> lines;
    remote::SenderJournal journal{timers,
                                  [this] { return std::chrono::milliseconds(timers.NowMs()); },
                                  [this](const std::string& line) { lines.push_back(line); }};
};

const char* const kRefused = "command refused from a sender not allowed";
const char* const kDropped = "command dropped, too many waiting";

// Repeats are counted per pair of kind and sender. The first report writes its line and starts a
// minute; further ones only raise the count, and the end of the minute writes that count if it is
// not zero.
TEST(SenderJournal, TheFirstAtOnceItsRepeatsInOneLineAMinuteLater) {
    JournalRig rig;
    rig.journal.report(kRefused, "eve@example.org/x", "state?");
    EXPECT_EQ(rig.lines, std::vector<std::string>{
                             "command refused from a sender not allowed: eve@example.org/x "
                             "(at+state?)"});
    // With the first report that makes 10,000, yet the summary says 9999, since the first already
    // has its own line.
    for (int i = 0; i < 9'999; ++i) rig.journal.report(kRefused, "eve@example.org/x", "state?");
    // Another sender, and another kind of line, start their own.
    rig.journal.report(kRefused, "eve@example.org/y", std::string(200'000, 'z'));
    rig.journal.report(kDropped, "eve@example.org/x", "state?");
    ASSERT_EQ(rig.lines.size(), 3u);
    EXPECT_EQ(rig.lines[1], "command refused from a sender not allowed: eve@example.org/y (at+" +
                                std::string(80, 'z') + "…)");
    EXPECT_EQ(rig.lines[2], "command dropped, too many waiting: eve@example.org/x (at+state?)");

    // No time has passed since the first report, so its minute ends at exactly 60,000 ms: nothing
    // at 59,999, the summary one later.
    rig.timers.Advance(59'999);
    EXPECT_EQ(rig.lines.size(), 3u);
    rig.timers.Advance(1);
    ASSERT_EQ(rig.lines.size(), 4u);
    EXPECT_EQ(rig.lines[3],
              "command refused from a sender not allowed: eve@example.org/x, 9999 more within the "
              "minute");
    // The minute is over: the next is written at once again.
    rig.journal.report(kRefused, "eve@example.org/x", "again?");
    EXPECT_EQ(rig.lines.back(),
              "command refused from a sender not allowed: eve@example.org/x (at+again?)");
    rig.timers.Advance(120'000);
    EXPECT_EQ(rig.lines.size(), 5u) << "no repeats, no summary";
}

TEST(SenderJournal, SendersBeyondThoseFollowedShareOneLine) {
    JournalRig rig;
    // Each name reports once. The first kFollowedSenders get a line of their own; the other 500
    // are only counted, with nothing written until the minute ends.
    for (std::size_t i = 0; i < remote::kFollowedSenders + 500; ++i)
        rig.journal.report(kRefused, "eve@example.org/" + std::to_string(i), "x");
    EXPECT_EQ(rig.lines.size(), remote::kFollowedSenders);
    rig.timers.Advance(60'000);
    ASSERT_EQ(rig.lines.size(), remote::kFollowedSenders + 1);
    EXPECT_EQ(rig.lines.back(),
              "command refused from a sender not allowed: 500 from other senders within the "
              "minute");
}

struct ClientsRig {
    FakeTimers timers;
    remote::AttachedClients clients{timers,
                                    [this] { return std::chrono::milliseconds(timers.NowMs()); }};
    JournalCapture journal;
    std::vector<std::string> notices;
    ClientsRig() {
        clients.onJoin = [this](const std::string& jid) { notices.push_back("+" + jid); };
        clients.onLeave = [this](const std::string& jid) { notices.push_back("-" + jid); };
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        // The first 20 characters of a captured line are cut off so that the comparison starts at
        // "client"; lines without that word are passed over.
        for (const auto& l : journal.lines)
            if (l.find("client ") != std::string::npos) out.push_back(l.substr(20));
        return out;
    }
};

TEST(AttachedClients, TwoClientsAlternatingAttachOnce) {
    ClientsRig rig;
    const std::string a = "tarvel@example.org/Klient/1";
    const std::string b = "tarvel@example.org/Klient/2";
    for (int second = 0; second < 20; ++second) {
        // Each client is heard every 2 s, well under the 10 s of silence that detach one, so 20
        // commands give two joins and no leave.
        rig.clients.command(second % 2 ? b : a);
        rig.timers.Advance(1000);
    }
    EXPECT_EQ(rig.clients.size(), 2u);
    EXPECT_EQ(rig.lines(),
              (std::vector<std::string>{"client attached: " + a, "client attached: " + b}));
    EXPECT_EQ(rig.notices, (std::vector<std::string>{"+" + a, "+" + b}));
}

TEST(AttachedClients, AClientLeavesOnUnavailableOrAfterTenSilentSeconds) {
    ClientsRig rig;
    const std::string a = "ala@example.org/okno";
    const std::string b = "bob@example.org/telefon";
    // True means this command attached the client; a repeat returns false and just restarts the
    // silence.
    EXPECT_TRUE(rig.clients.command(a));
    EXPECT_TRUE(rig.clients.command(b));
    EXPECT_FALSE(rig.clients.command(b));
    // Bob keeps asking every 4 s; Ala falls silent.
    for (int i = 0; i < 4; ++i) {
        // The clock reaches 4, 8, 12 and 16 s. Ala's last command was at 0, so she leaves at 10 s,
        // inside the third step, while Bob is never silent longer than 4 s.
        rig.timers.Advance(4000);
        rig.clients.command(b);
    }
    EXPECT_EQ(rig.notices, (std::vector<std::string>{"+" + a, "+" + b, "-" + a}));
    EXPECT_FALSE(rig.clients.contains(a));
    // Letter case counts: another JID is not Bob.
    EXPECT_FALSE(rig.clients.unavailable("BOB@example.org/telefon"));
    EXPECT_TRUE(rig.clients.unavailable(b));
    EXPECT_TRUE(rig.clients.empty());
    EXPECT_FALSE(rig.clients.unavailable(b)) << "once per leave";
    EXPECT_EQ(rig.lines(),
              (std::vector<std::string>{"client attached: " + a, "client attached: " + b,
                                        "client detached: " + a, "client detached: " + b}));
    // Silence timed from the last command, to the millisecond.
    rig.clients.command(a);
    rig.timers.Advance(9'999);
    EXPECT_TRUE(rig.clients.contains(a));
    rig.timers.Advance(1);
    EXPECT_FALSE(rig.clients.contains(a));
    EXPECT_EQ(rig.timers.Pending(), 0u);
}

TEST(AttachedClients, SigningOutDetachesEveryone) {
    ClientsRig rig;
    rig.clients.command("a@x/1");
    rig.clients.command("b@x/2");
    // Clearing reports a leave for each client, here in the order they attached.
    rig.clients.clear();
    EXPECT_TRUE(rig.clients.empty());
    EXPECT_EQ(rig.notices, (std::vector<std::string>{"+a@x/1", "+b@x/2", "-a@x/1", "-b@x/2"}));
    // Past the 10 s limit, a leftover silence timer would announce the same leaves again.
    rig.timers.Advance(20'000);
    EXPECT_EQ(rig.notices.size(), 4u);
}

}  // namespace
