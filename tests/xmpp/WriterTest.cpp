// Every text the engine writes, as a table of calls and exact outputs.
#include <gtest/gtest.h>

#include <functional>

#include "FakeClock.h"
#include "FakeXmppSocket.h"
#include "XMPP.h"

namespace {

// Start of the fake clock in each test, in epoch seconds. The time answer test spells the same
// number out in its expected text, so the two have to change together.
constexpr std::int64_t kStart = 1'700'000'000;

// One row of the table. `calls` gets a fresh XMPP and the clock it reads, so a row can set flags,
// move time and make several calls in turn.
struct WriterCase {
    const char* name;
    std::function<void(XMPP&, FakeClock&)> calls;
    // One string per socket write, in order: the same bytes split over two writes would not match.
    // An empty list demands that nothing is written.
    std::vector<std::string> writes;
};

// The end of each expected presence. Its node and version are fixed text and differ from the
// clientName and clientVersion set in the test body. It has to stand above kCases, whose rows read
// it while they are being initialised.
const std::string kPresenceTail =
    "<c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"Bot\" ver=\"1.0\" />";

const WriterCase kCases[] = {
    {"OpenStream",
     [](XMPP& x, FakeClock&) { x.OpenStream(); },
     {"<?xml version='1.0'  encoding='UTF-8'?><stream:stream xmlns=\"jabber:client\" "
      "to=\"example.org\" version=\"1.0\" xmlns:stream=\"http://etherx.jabber.org/streams\" "
      "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\">"}},
    {"CloseStream", [](XMPP& x, FakeClock&) { x.CloseStream(); }, {"</stream:stream>"}},
    {"AuthenticateCountsUp",
     [](XMPP& x, FakeClock&) {
         // Two calls on one object show the number in the id moving from auth_1 to auth_2.
         x.Authenticate();
         x.Authenticate();
     },
     {"<iq id=\"auth_1\" type=\"set\" to=\"example.org\" ><query xmlns=\"jabber:iq:auth\">"
      "<username>tarvel</username><password>p&amp;w</password>"
      "<resource>Klient/host/1</resource></query></iq>",
      "<iq id=\"auth_2\" type=\"set\" to=\"example.org\" ><query xmlns=\"jabber:iq:auth\">"
      "<username>tarvel</username><password>p&amp;w</password>"
      "<resource>Klient/host/1</resource></query></iq>"}},
    {"PresenceAndMessageNeedSignIn",
     [](XMPP& x, FakeClock&) {
         // The row leaves `authenticated` alone, so both calls have to be dropped without a write.
         x.SendPresence("available", "available", "hi", 30);
         x.SendMessageStanza("a@b/c", "", "x", "chat");
     },
     {}},
    {"AvailablePresenceHasNoType",
     [](XMPP& x, FakeClock&) {
         // Set by hand because no sign-in exchange runs here. With the flag on, a type of
         // "available" leaves out the type attribute, while the show value is still written.
         x.authenticated = true;
         x.SendPresence("available", "available", "Szczęść Boże", 30);
     },
     {"<presence show=\"available\" ><status>Szczęść Boże</status>" + kPresenceTail +
      "<priority>30</priority></presence>"}},
    {"OtherPresenceKeepsType",
     [](XMPP& x, FakeClock&) {
         x.authenticated = true;
         // An empty show value is still written as an empty attribute, and a negative priority
         // goes out as it is.
         x.SendPresence("unavailable", "", "bye", -1);
     },
     {"<presence type=\"unavailable\" show=\"\" ><status>bye</status>" + kPresenceTail +
      "<priority>-1</priority></presence>"}},
    {"MessageWithEmptySubject",
     [](XMPP& x, FakeClock&) {
         x.authenticated = true;
         // The empty subject is expected as an empty element, not left out.
         x.SendMessageStanza("srv@example.org/Serwer/h/COM3/C000", "", "at+state?", "chat");
     },
     {"<message type=\"chat\" to=\"srv@example.org/Serwer/h/COM3/C000\" ><subject></subject>"
      "<body>at+state?</body></message>"}},
    {"Escaping",
     [](XMPP& x, FakeClock&) {
         x.authenticated = true;
         // Covers the five characters XML reserves, in the body and partly in the subject. The
         // plus, slash and equals sign have to pass unchanged.
         x.SendMessageStanza("a@b/c", "<s>", "a&b \"q\" 'p' <x> QUJD+/=", "chat");
     },
     {"<message type=\"chat\" to=\"a@b/c\" ><subject>&lt;s&gt;</subject>"
      "<body>a&amp;b &quot;q&quot; &apos;p&apos; &lt;x&gt; QUJD+/=</body></message>"}},
    {"QueryToPeer",
     [](XMPP& x, FakeClock&) { x.SendQuery("peer@example.org/r", "jabber:iq:version"); },
     {"<iq from=\"tarvel@example.org/Klient/host/1\" id=\"iq_jabber:iq:version_1\" "
      "type=\"get\" to=\"peer@example.org/r\" ><query xmlns=\"jabber:iq:version\"/></iq>"}},
    {"RosterQueryHasNoTo",
     [](XMPP& x, FakeClock&) {
         // An empty recipient drops the `to` attribute. The id is built from the namespace and a
         // number, so the repeated query ends in _2.
         x.SendQuery("", "jabber:iq:roster");
         x.SendQuery("", "jabber:iq:roster");
     },
     {"<iq from=\"tarvel@example.org/Klient/host/1\" id=\"iq_jabber:iq:roster_1\" "
      "type=\"get\" ><query xmlns=\"jabber:iq:roster\"/></iq>",
      "<iq from=\"tarvel@example.org/Klient/host/1\" id=\"iq_jabber:iq:roster_2\" "
      "type=\"get\" ><query xmlns=\"jabber:iq:roster\"/></iq>"}},
    {"AnswerVersion",
     [](XMPP& x, FakeClock&) { x.AnswerQuery("v1", "peer@example.org/r", "jabber:iq:version"); },
     {"<iq id=\"v1\" type=\"result\" to=\"peer@example.org/r\"><query "
      "xmlns=\"jabber:iq:version\"><name>Tarvel</name><version>1.1</version><os></os>"
      "</query></iq>"}},
    {"AnswerLastCountsFromStart",
     [](XMPP& x, FakeClock& c) {
         // The clock stood at kStart until here, so the expected 90 is elapsed time, not an epoch
         // value.
         c.advance(90);
         x.AnswerQuery("l1", "peer@example.org/r", "jabber:iq:last");
     },
     {"<iq id=\"l1\" type=\"result\" to=\"peer@example.org/r\"><query xmlns=\"jabber:iq:last\" "
      "seconds=\"90\">Czas od uruchomienia</query></iq>"}},
    {"DiscoGetsServiceUnavailable",
     [](XMPP& x, FakeClock&) {
         // A refused query still carries the asker's id and address, which lets the peer match the
         // error to its request.
         x.AnswerQuery("d1", "peer@example.org/r", "http://jabber.org/protocol/disco#info");
     },
     {"<iq id=\"d1\" type=\"error\" to=\"peer@example.org/r\"><error type=\"cancel\">"
      "<service-unavailable xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>"}},
    {"PingToTheServer",
     [](XMPP& x, FakeClock&) {
         x.server = "example.org";
         // The returned id has to be the one inside the written stanza, so that a caller can
         // recognise the reply.
         EXPECT_EQ(x.SendPing(), "ping_1");
     },
     {"<iq type=\"get\" id=\"ping_1\" to=\"example.org\"><ping xmlns=\"urn:xmpp:ping\"/></iq>"}},
    {"LeaveBeforeSignIn", [](XMPP& x, FakeClock&) { x.Leave(); }, {"</stream:stream>"}},
    {"LeaveAfterSignIn",
     [](XMPP& x, FakeClock&) {
         x.authenticated = true;
         // Signed in, Leave writes the unavailable presence first and the stream end second, as no
         // stanza may follow the closing tag. The row before this one expects the closing tag
         // alone.
         x.Leave();
     },
     {"<presence type=\"unavailable\" show=\"\" ><status>Do widzenia!</status>" + kPresenceTail +
          "<priority>0</priority></presence>",
      "</stream:stream>"}},
};

// Holds no state: each row builds its own clock, socket and XMPP in the test body, so rows cannot
// affect one another.
class WriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterTest, WritesExactly) {
    FakeClock clock(kStart);
    FakeXmppSocket socket;
    // Declared after the clock and socket and therefore destroyed before them, which matters
    // because the destructor can still write to the socket.
    XMPP x(&socket, clock);
    x.user = "tarvel";
    // The ampersand makes the sign-in row check escaping too: it is expected as &amp; on the wire.
    x.password = "p&w";
    x.server = "example.org";
    x.resource = "Klient/host/1";
    x.clientName = "Tarvel";
    x.clientVersion = "1.1";
    GetParam().calls(x, clock);
    // Compared while `x` is still alive, so anything its destructor writes is not counted.
    EXPECT_EQ(socket.writes, GetParam().writes);
}

// The row name becomes the end of the test name. GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, WriterTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, QueryIsRecordedAsPending) {
    FakeClock clock(kStart);
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    x.SendQuery("", "jabber:iq:roster");
    // ASSERT stops the test here if the list is empty, before element 0 is read.
    ASSERT_EQ(x.pendingQueries.size(), 1u);
    EXPECT_EQ(x.pendingQueries[0].sentAt, kStart);
    EXPECT_EQ(x.pendingQueries[0].id, "iq_jabber:iq:roster_1");
    EXPECT_EQ(x.pendingQueries[0].to, "");
    EXPECT_EQ(x.pendingQueries[0].ns, "jabber:iq:roster");
}

TEST(Writer, TimeAnswerCarriesEpochSeconds) {
    FakeClock clock(kStart);
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    x.AnswerQuery("t1", "p@q/r", "jabber:iq:time");
    ASSERT_EQ(socket.writes.size(), 1u);
    const std::string& w = socket.writes[0];
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. The zone and display texts after it vary by machine and are not compared whole.
    EXPECT_EQ(w.rfind("<iq id=\"t1\" type=\"result\" to=\"p@q/r\"><query xmlns=\"jabber:iq:time\">"
                      "<timestamp>1700000000</timestamp><tz>",
                      0),
              0u)
        << w;
    // English names whatever the process locale: 1700000000 is a Tuesday or
    // Wednesday in November 2023 depending on the zone.
    EXPECT_NE(w.find(", November 1"), std::string::npos) << w;
    EXPECT_TRUE(w.ends_with("</display></query></iq>")) << w;
}

// The inner block ends the object's life before the writes are read. Both flags are set by hand to
// stand for a signed-in session with an open stream.
TEST(Writer, DestructorSignsOffOpenStream) {
    FakeClock clock(kStart);
    FakeXmppSocket socket;
    {
        XMPP x(&socket, clock);
        x.streamOpen = true;
        x.authenticated = true;
    }
    ASSERT_EQ(socket.writes.size(), 2u);
    EXPECT_NE(socket.writes[0].find("type=\"unavailable\""), std::string::npos);
    EXPECT_EQ(socket.writes[1], "</stream:stream>");
}

}  // namespace
