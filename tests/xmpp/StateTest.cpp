// The event table, presences in the roster and the pending-query sweep.
#include <gtest/gtest.h>

#include "EventLog.h"
#include "FakeClock.h"
#include "FakeXmppSocket.h"
#include "XMPP.h"

namespace {

// Drives the `XMPP` engine directly, without a session, and reads its public state afterwards.
// Input comes in three ways: parsed stanzas through `Feed`, ready-made presences through
// `UpdatePresence`, and queries whose age is measured on the fake clock. The clock starts at 100
// and moves just when a test sets it, so time limits can be checked to the second. Clock and
// socket are declared before the engine because it is constructed from them.
struct Engine {
    FakeClock clock{100};
    FakeXmppSocket socket;
    XMPP x{&socket, clock};
};

TPL Presence(const std::string& from, const std::string& type, const std::string& status) {
    TPL p;
    p.from = from;
    p.type = type;
    p.show = "available";
    p.status = status;
    return p;
}

TEST(State, ConstructionStartsEmpty) {
    Engine e;
    EXPECT_EQ(e.x.startTime, 100);
    EXPECT_FALSE(e.x.streamOpen);
    EXPECT_FALSE(e.x.authenticated);
    EXPECT_TRUE(e.x.events.empty());
    EXPECT_TRUE(e.x.roster.empty());
    EXPECT_TRUE(e.x.pendingQueries.empty());
}

TEST(State, GetEventTakesTheNewestOnce) {
    Engine e;
    TPL out;
    // A marker: a failed `GetEvent` must leave the caller's object as it was.
    out.body = "untouched";
    EXPECT_FALSE(e.x.GetEvent("presence", out));
    EXPECT_FALSE(e.x.GetEvent("", out));
    EXPECT_EQ(out.body, "untouched");

    e.x.current.from = "a@l/1";
    e.x.PostEvent("presence");
    e.x.current.from = "b@l/2";
    // Events are kept by name, so the second post replaces the first, and a single `GetEvent` uses
    // the name up.
    e.x.PostEvent("presence");
    ASSERT_TRUE(e.x.GetEvent("presence", out));
    EXPECT_EQ(out.from, "b@l/2");
    EXPECT_EQ(out.body, "");
    EXPECT_FALSE(e.x.GetEvent("presence", out));
    EXPECT_EQ(out.from, "b@l/2");
}

TEST(State, UpdatePresence) {
    Engine e;
    // A bare `localhost` has neither user nor resource and must not create a roster entry.
    e.x.UpdatePresence(Presence("localhost", "", "server"));
    EXPECT_TRUE(e.x.roster.empty());

    // The address is split at its first slash: `a@l` becomes the roster key and `Serwer/h`, slash
    // included, the resource.
    e.x.UpdatePresence(Presence("a@l/Serwer/h", "", "one"));
    ASSERT_EQ(e.x.roster.size(), 1u);
    const TROSTER& a = e.x.roster.at("a@l");
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.subscription, "");
    ASSERT_EQ(a.presences.size(), 1u);
    EXPECT_EQ(a.presences.at("Serwer/h").status, "one");

    // Going offline updates the entry for that resource and does not remove it, so the count rises
    // to 2 with the other resource.
    e.x.UpdatePresence(Presence("a@l/Serwer/h", "unavailable", "two"));
    e.x.UpdatePresence(Presence("a@l/Klient/h", "", "three"));
    ASSERT_EQ(a.presences.size(), 2u);
    EXPECT_EQ(a.presences.at("Serwer/h").type, "unavailable");
    EXPECT_EQ(a.presences.at("Serwer/h").status, "two");
    EXPECT_EQ(a.presences.at("Klient/h").status, "three");
}

TEST(State, RosterResultKeepsThePresencesRecordedBeforeIt) {
    // A server copy that serves a client sends no presence again: one that
    // came before the roster result must not be lost with it.
    Engine e;
    e.x.UpdatePresence(Presence("a@l/r", "", "x"));
    e.x.UpdatePresence(Presence("own@l/Serwer/h", "", "y"));
    // The result names `a@l` alone. It has to be merged into the existing entry, and `own@l`,
    // which it does not mention, has to stay.
    e.x.Feed(
        "<iq type='result' id='r'><query xmlns='jabber:iq:roster'>"
        "<item jid='a@l' subscription='both'/></query></iq>");
    ASSERT_EQ(e.x.roster.size(), 2u);
    EXPECT_EQ(e.x.roster.at("a@l").subscription, "both");
    EXPECT_EQ(e.x.roster.at("a@l").presences.at("r").status, "x");
    EXPECT_EQ(e.x.roster.at("own@l").presences.at("Serwer/h").status, "y");
}

TEST(State, SweepAfterMoreThanFiveSeconds) {
    Engine e;
    e.x.SendQuery("p@l/r", "jabber:iq:version");
    // The query was sent at 100, so its age is exactly 5, which is not yet too old. At 106 the age
    // is 6 and it expires.
    e.clock.set(105);
    e.x.CheckTimeouts();
    EXPECT_EQ(e.x.pendingQueries.size(), 1u);
    EXPECT_EQ(e.x.events.count("iq_query_timeout"), 0u);
    e.clock.set(106);
    e.x.CheckTimeouts();
    EXPECT_TRUE(e.x.pendingQueries.empty());
    TPL out;
    ASSERT_TRUE(e.x.GetEvent("iq_query_timeout", out));
    // The timeout event names the query's recipient as its sender, so a caller can tell who failed
    // to answer.
    EXPECT_EQ(out.from, "p@l/r");
    EXPECT_EQ(out.id, "iq_jabber:iq:version_1");
    EXPECT_EQ(out.queryNs, "jabber:iq:version");
}

TEST(State, OneSweepReportsEveryExpiredQuery) {
    Engine e;
    e.x.SendQuery("a@l/1", "jabber:iq:version");
    e.x.SendQuery("b@l/2", "jabber:iq:time");
    e.x.SendQuery("c@l/3", "jabber:iq:last");
    e.clock.set(103);
    e.x.SendQuery("d@l/4", "jabber:iq:version");
    // The first three are now 107 - 100 = 7 seconds old and expire; the fourth is 107 - 103 = 4
    // and stays.
    e.clock.set(107);
    e.x.CheckTimeouts();
    ASSERT_EQ(e.x.pendingQueries.size(), 1u);
    EXPECT_EQ(e.x.pendingQueries[0].to, "d@l/4");
    EXPECT_EQ(e.x.events.size(), 1u);
    // All three timeouts share one event name, so each replaces the one before. The last query
    // sent remains, which shows that the sweep runs from oldest to newest.
    EXPECT_EQ(e.x.events.at("iq_query_timeout").from, "c@l/3");
}

TEST(State, ReplyClearsOnlyTheMatchingQuery) {
    Engine e;
    e.x.SendQuery("p@l/r", "jabber:iq:version");
    e.x.SendQuery("", "jabber:iq:roster");
    // Right id from the wrong sender: stays pending.
    e.x.Feed(
        "<iq type='result' id='iq_jabber:iq:version_1' from='q@l/r'>"
        "<query xmlns='jabber:iq:version'/></iq>");
    // The sender has to match as well as the id.
    EXPECT_EQ(e.x.pendingQueries.size(), 2u);
    // The roster result comes without "from" and clears the empty recipient.
    e.x.Feed("<iq type='result' id='iq_jabber:iq:roster_1'><query xmlns='jabber:iq:roster'/></iq>");
    ASSERT_EQ(e.x.pendingQueries.size(), 1u);
    e.x.Feed(
        "<iq type='result' id='iq_jabber:iq:version_1' from='p@l/r'>"
        "<query xmlns='jabber:iq:version'/></iq>");
    EXPECT_TRUE(e.x.pendingQueries.empty());
}

}  // namespace
