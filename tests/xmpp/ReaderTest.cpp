// Incoming texts and the events and fields they post.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "EventLog.h"
#include "FakeClock.h"
#include "FakeXmppSocket.h"
#include "StreamFramer.h"
#include "XMPP.h"

namespace {

// An expectation on one event. The test looks up the first logged event of this name and compares
// just the fields listed, so a row may leave fields out, and a second event of the same name is
// covered only by the list of names.
struct Check {
    std::string event;
    std::map<std::string, std::string> fields;
};

// One row of the table: set up the client, feed the texts, then compare the events posted and the
// state left behind.
struct ReaderCase {
    const char* name;
    // Called without a test for emptiness, and an empty std::function throws when called, so a row
    // with nothing to prepare passes Nothing rather than nullptr.
    std::function<void(XMPP&)> before;
    // Each string goes in with its own Feed call, so one string may hold several units and one
    // unit may be cut across two strings.
    std::vector<std::string> reads;
    std::vector<std::string> events;  // every event posted, in order of unit, then name
    std::vector<Check> checks;
    // May be nullptr, as it is tested before the call. The writes it sees are those made while
    // feeding, since the socket's list is cleared after the before step.
    std::function<void(const XMPP&, const FakeXmppSocket&)> after;
};

// The stream element is left open because a stream's stanzas are its children and follow inside
// it.
const char* kHeader =
    "<?xml version='1.0'?><stream:stream id='b34a' xml:lang='en' "
    "xmlns:stream='http://etherx.jabber.org/streams' xmlns='jabber:client' from='localhost'>";

// Each row has a new client, so this first sign-in request carries the id auth_1, which the
// replies in the rows must repeat to be taken as its answer.
void SignInSent(XMPP& x) {
    x.Authenticate();
}
void Nothing(XMPP&) {}

// Rows differ in who sends the reply as much as in what it says. A result or error from the
// server's own name, or with no from, may change sign-in and roster. The same stanza from a peer
// posts its iq event but leaves both as they were.
const ReaderCase kCases[] = {
    {"HeaderAndFeaturesInOneRead",
     Nothing,
     {std::string(kHeader) +
      "<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/></stream:features>"},
     {"stream_opened"},
     {{"stream_opened", {{"id", "b34a"}, {"from", "localhost"}, {"xmlns", "jabber:client"}}}},
     [](const XMPP& x, const FakeXmppSocket&) { EXPECT_TRUE(x.streamOpen); }},
    {"OnlyTheOpeningIsAHeader",
     Nothing,
     {std::string(kHeader) + "<stream:stream from='x'/><stream:features/>"},
     {"stream_opened"},
     {{"stream_opened", {{"from", "localhost"}}}},
     nullptr},
    {"AuthResultWithoutQuery",
     SignInSent,
     {"<iq id='auth_1' type='result' from='localhost'/>"},
     {"auth_success", "iq"},
     {{"auth_success", {{"id", "auth_1"}, {"from", "localhost"}}}},
     [](const XMPP& x, const FakeXmppSocket& s) {
         EXPECT_TRUE(x.authenticated);
         // Built from the parts the test sets: user tarvel, server localhost and resource
         // Klient/h/1.
         EXPECT_EQ(x.ownJid, "tarvel@localhost/Klient/h/1");
         ASSERT_EQ(s.writes.size(), 1u);
         // With position 0, rfind can match only at the very start, so a result of 0 means the
         // text begins with this prefix. What follows in the status is left open.
         EXPECT_EQ(s.writes[0].rfind("<presence show=\"available\" ><status>Szczęść Boże", 0), 0u);
     }},
    {"AuthResultWithQuery",
     SignInSent,
     {"<iq type='result' id='auth_1'><query xmlns='jabber:iq:auth'/></iq>"},
     {"auth_success", "iq", "iq_query_result"},
     {{"iq_query_result", {{"queryNs", "jabber:iq:auth"}}}},
     [](const XMPP& x, const FakeXmppSocket&) { EXPECT_TRUE(x.authenticated); }},
    {"AuthError",
     [](XMPP& x) {
         // Starting from true keeps the final check from passing merely because the flag was false
         // to begin with.
         x.authenticated = true;
         x.Authenticate();
     },
     {"<iq type='error' id='auth_1' from='localhost'><error code='401' type='auth'>"
      "<not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"},
     {"auth_fail", "iq"},
     {{"auth_fail", {{"id", "auth_1"}}}},
     [](const XMPP& x, const FakeXmppSocket&) { EXPECT_FALSE(x.authenticated); }},
    {"AuthResultFromAPeerIsIgnored",
     SignInSent,
     {"<iq id='auth_1' type='error' from='evil@localhost/x'/>"},
     {"iq"},
     {},
     [](const XMPP& x, const FakeXmppSocket&) { EXPECT_FALSE(x.authenticated); }},
    {"VersionGetIsAnswered",
     Nothing,
     {"<iq type='get' id='v7' from='peer@localhost/r'><query xmlns='jabber:iq:version'/></iq>"},
     {"iq", "iq_query_get"},
     {{"iq_query_get",
       {{"id", "v7"}, {"from", "peer@localhost/r"}, {"queryNs", "jabber:iq:version"}}}},
     [](const XMPP&, const FakeXmppSocket& s) {
         // Asserted rather than expected, since the next line indexes the first write and would
         // read past the end of an empty list.
         ASSERT_EQ(s.writes.size(), 1u);
         EXPECT_EQ(s.writes[0].rfind("<iq id=\"v7\" type=\"result\" to=\"peer@localhost/r\">", 0),
                   0u);
     }},
    // Requests are answered as RFC 6120 asks: a ping with its result, any
    // other get or set this client does not serve with service-unavailable,
    // results and errors never.
    {"ServerPingIsAnswered",
     Nothing,
     {"<iq type='get' id='p1' from='localhost'><ping xmlns='urn:xmpp:ping'/></iq>"},
     {"iq"},
     {},
     [](const XMPP&, const FakeXmppSocket& s) {
         // The whole output is compared, not a prefix, so an additional stanza would fail the row
         // as well.
         EXPECT_EQ(s.AllWrites(), "<iq id=\"p1\" type=\"result\" to=\"localhost\"/>");
     }},
    {"UnservedGetGetsServiceUnavailable",
     Nothing,
     {"<iq type='get' id='d1' from='peer@localhost/r'>"
      "<query xmlns='http://jabber.org/protocol/disco#info'/></iq>"},
     {"iq", "iq_query_get"},
     {{"iq_query_get", {{"id", "d1"}, {"queryNs", "http://jabber.org/protocol/disco#info"}}}},
     [](const XMPP&, const FakeXmppSocket& s) {
         // The reply repeats the request's id and turns its from into the to. The request's own
         // query is not sent back, and the event for it is posted even though it is refused.
         EXPECT_EQ(s.AllWrites(),
                   "<iq id=\"d1\" type=\"error\" to=\"peer@localhost/r\"><error "
                   "type=\"cancel\"><service-unavailable "
                   "xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>");
     }},
    {"UnservedSetGetsServiceUnavailable",
     Nothing,
     {"<iq type='set' id='s1' from='peer@localhost/r'><x xmlns='urn:example'/></iq>"},
     {"iq"},
     {},
     [](const XMPP&, const FakeXmppSocket& s) {
         // The payload is not a query element, so just the plain iq event is posted, yet the
         // refusal is the same as for a get.
         EXPECT_EQ(s.AllWrites(),
                   "<iq id=\"s1\" type=\"error\" to=\"peer@localhost/r\"><error "
                   "type=\"cancel\"><service-unavailable "
                   "xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>");
     }},
    {"RosterPushIsAcknowledged",
     Nothing,
     {"<iq type='set' id='push1'><query xmlns='jabber:iq:roster'>"
      "<item jid='n@localhost' subscription='none'/></query></iq>"},
     {"iq"},
     {},
     [](const XMPP&, const FakeXmppSocket& s) {
         // The push has no from, so the answer has no to attribute instead of an empty one.
         EXPECT_EQ(s.AllWrites(), "<iq id=\"push1\" type=\"result\"/>");
     }},
    {"ResultsAndErrorsAreNotAnswered",
     Nothing,
     {"<iq type='error' id='e1' from='peer@localhost/r'><ping xmlns='urn:xmpp:ping'/></iq>",
      "<iq type='result' id='e2' from='peer@localhost/r'/>"},
     {"iq", "iq"},
     {},
     [](const XMPP&, const FakeXmppSocket& s) { EXPECT_EQ(s.AllWrites(), ""); }},
    {"RosterOfThreeSelfClosingItems",
     [](XMPP& x) {
         // Presences that came before the result (the own account's other
         // resources are no roster items) are kept.
         x.roster["old@localhost"].presences["r"] = {"", "away", "x"};
         // This contact is also in the result, so its item data must be merged in without losing
         // the presence. The last of the three values is the status, read back below as "on".
         x.roster["a@localhost"].presences["Serwer/h/ttyUSB0/C000"] = {"", "", "on"};
         // Indexing the map is enough to create the entry. Having neither a presence nor an item
         // in the result, it is the one to be dropped.
         x.roster["gone@localhost"];
         // Registers the pending query under the id iq_jabber:iq:roster_1, which the reply below
         // repeats.
         x.SendQuery("", "jabber:iq:roster");
     },
     {"<iq type='result' id='iq_jabber:iq:roster_1'><query xmlns='jabber:iq:roster' ver='1'>"
      "<item jid='a@localhost' name='A' subscription='both'/>"
      "<item jid='b@localhost' subscription='to'/>"
      "<item name='C &amp; co' jid='c@localhost' subscription='none'/></query></iq>"},
     {"iq", "iq_query_result", "iq_roster_result"},
     {{"iq_roster_result", {{"queryNs", "jabber:iq:roster"}}}},
     [](const XMPP& x, const FakeXmppSocket&) {
         // Three contacts come from the result (a, b, c) and old stays for its presence, while
         // gone is removed: 3 + 1 = 4.
         ASSERT_EQ(x.roster.size(), 4u) << "a contact without presences is gone";
         EXPECT_EQ(x.roster.at("a@localhost").name, "A");
         EXPECT_EQ(x.roster.at("a@localhost").subscription, "both");
         EXPECT_EQ(x.roster.at("a@localhost").presences.at("Serwer/h/ttyUSB0/C000").status, "on");
         EXPECT_EQ(x.roster.at("b@localhost").subscription, "to");
         EXPECT_EQ(x.roster.at("c@localhost").name, "C & co");
         EXPECT_TRUE(x.roster.at("b@localhost").presences.empty());
         EXPECT_EQ(x.roster.at("old@localhost").presences.at("r").show, "away");
         // The result does not name this contact, so it is kept with its presence but has no
         // subscription.
         EXPECT_TRUE(x.roster.at("old@localhost").subscription.empty());
         EXPECT_TRUE(x.pendingQueries.empty());
     }},
    {"RosterItemsWithAndWithoutChildren",
     Nothing,
     {"<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
      "<item jid='a@localhost' subscription='both'/>"
      "<item jid='b@localhost' subscription='both'><group>G</group></item>"
      "<item jid='c@localhost' subscription='both'/></query></iq>"},
     {"iq", "iq_query_result", "iq_roster_result"},
     {},
     [](const XMPP& x, const FakeXmppSocket&) { EXPECT_EQ(x.roster.size(), 3u); }},
    {"RosterResultFromAPeerIsNoRoster",
     [](XMPP& x) { x.roster["keep@localhost"]; },
     {"<iq type='result' id='r1' from='evil@localhost/x'><query xmlns='jabber:iq:roster'/></iq>"},
     {"iq", "iq_query_result"},
     {},
     [](const XMPP& x, const FakeXmppSocket&) { EXPECT_EQ(x.roster.count("keep@localhost"), 1u); }},
    {"PresenceWithoutStatus",
     Nothing,
     {"<presence from='a@localhost/r' show='away' id='p1'><priority>5</priority></presence>"},
     {"presence"},
     {{"presence",
       {{"from", "a@localhost/r"}, {"show", "away"}, {"status", ""}, {"type", ""}, {"id", "p1"}}}},
     nullptr},
    {"SelfClosingPresence",
     Nothing,
     {"<presence from='a@localhost/r' type='unavailable'/>"},
     {"presence"},
     {{"presence", {{"from", "a@localhost/r"}, {"type", "unavailable"}}}},
     nullptr},
    {"StatusWithAttributes",
     Nothing,
     {"<presence from='a@localhost/r'><status xml:lang='pl'>Dzie&#324; dobry</status></presence>"},
     {"presence"},
     {{"presence", {{"status", "Dzień dobry"}}}},
     nullptr},
    {"MessageWithBase64Body",
     Nothing,
     {"<message xml:lang='en' to='me@localhost/r' type='chat' "
      "from='srv@localhost/Serwer/h/COM3/C000'><subject/><body>BQECAwQFBA==</body></message>"},
     {"message"},
     {{"message",
       {{"from", "srv@localhost/Serwer/h/COM3/C000"},
        {"type", "chat"},
        {"subject", ""},
        {"body", "BQECAwQFBA=="}}}},
     nullptr},
    {"TwoMessagesInOneRead",
     Nothing,
     {"<message from='a@localhost/1' type='chat'><body>one</body></message>"
      "<message from='b@localhost/2' type='chat'><body>two</body></message>"},
     {"message", "message"},
     {{"message", {{"from", "a@localhost/1"}, {"body", "one"}}}},
     nullptr},
    {"MessageSplitOverTwoReads",
     Nothing,
     {"<message from='a@localhost/1' type='chat'><bo", "dy>whole</body></message>"},
     {"message"},
     {{"message", {{"body", "whole"}}}},
     nullptr},
    {"EntityInAttribute",
     Nothing,
     {"<message from='a&amp;b@localhost/r&apos;s' type='chat'><body>&lt;ok&gt;</body></message>"},
     {"message"},
     {{"message", {{"from", "a&b@localhost/r's"}, {"body", "<ok>"}}}},
     nullptr},
    {"DoubleQuotedAttributes",
     Nothing,
     {"<presence from=\"x@localhost/z\" type=\"unavailable\" "
      "show=\"xa\"><status>bye</status></presence>"},
     {"presence"},
     {{"presence",
       {{"from", "x@localhost/z"}, {"type", "unavailable"}, {"show", "xa"}, {"status", "bye"}}}},
     nullptr},
    {"StreamError",
     [](XMPP& x) { x.streamOpen = true; },
     {"<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"},
     {"stream_error"},
     {},
     [](const XMPP& x, const FakeXmppSocket&) { EXPECT_FALSE(x.streamOpen); }},
};

// Carries only the parameter. The client and its doubles are locals of the test body, so no state
// passes from one row to the next.
class ReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, PostsEvents) {
    const ReaderCase& c = GetParam();
    FakeClock clock;
    FakeXmppSocket socket;
    // Declared after the clock and the socket it is given, so it is destroyed before them.
    XMPP x(&socket, clock);
    x.user = "tarvel";
    x.server = "localhost";
    x.resource = "Klient/h/1";
    EventLog log(x);
    c.before(x);
    // Drops what the setup step wrote, such as the sign-in request. A row expecting one write thus
    // counts only the reaction to its reads.
    socket.writes.clear();
    for (const std::string& read : c.reads) x.Feed(read);
    EXPECT_EQ(log.Names(), c.events);
    for (const Check& check : c.checks) {
        const TPL* event = log.First(check.event);
        // Ends the test on a missing event, before the loop below dereferences the pointer.
        ASSERT_NE(event, nullptr) << check.event;
        for (const auto& [field, value] : check.fields)
            EXPECT_EQ(Field(*event, field), value) << check.event << "." << field;
    }
    if (c.after) c.after(x, socket);
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ReaderTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The handler notes how many writes exist at the moment it finds the query event. A count of 1
// shows the answer went out first; were the event posted earlier, the count would be 0.
TEST(Reader, QueryGetIsPostedAfterTheAnswerIsWritten) {
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    std::size_t writesAtEvent = 0;
    x.OnUnit([&] {
        TPL e;
        if (x.GetEvent("iq_query_get", e)) writesAtEvent = socket.writes.size();
    });
    x.Feed("<iq type='get' id='l1' from='p@localhost/r'><query xmlns='jabber:iq:last'/></iq>");
    EXPECT_EQ(writesAtEvent, 1u);
}

// While message 1 is being handled, 2 is still waiting from the same read and the handler feeds 3.
// The expected order 1, 2, 3 means the inner call neither repeats 1 nor lets 3 overtake 2.
TEST(Reader, HandlerFeedingAgainHandlesEachUnitOnce) {
    // The roster window's modal loop runs a read handler inside another.
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    std::vector<std::string> bodies;
    bool nested = false;
    x.OnUnit([&] {
        TPL e;
        if (!x.GetEvent("message", e)) return;
        bodies.push_back(e.body);
        if (!nested) {
            // Set before feeding, because the inner Feed can run this same handler again, which
            // would otherwise feed without end.
            nested = true;
            x.Feed("<message from='c@l/3'><body>3</body></message>");
        }
    });
    x.Feed(
        "<message from='a@l/1'><body>1</body></message><message "
        "from='b@l/2'><body>2</body></message>");
    EXPECT_EQ(bodies, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(Reader, ARosterOfAMebibyteIsReadWhole) {
    // As large as a unit may be: every item is found, the first and the last
    // included, with plain and self-closing items mixed.
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    x.user = "tarvel";
    x.server = "localhost";
    EventLog log(x);
    const std::string head =
        "<iq type='result' id='r1' from='localhost'><query xmlns='jabber:iq:roster'>";
    const std::string tail = "</query></iq>";
    std::string items;
    std::size_t n = 0;
    // The loop leaves before the increment, so n ends as the number of items added, numbered 0 to
    // n - 1.
    for (;; ++n) {
        const std::string i = std::to_string(n);
        // Odd items close themselves and even ones hold a group, so item 0 has subscription "to"
        // and item 1 has "both".
        const std::string item =
            n % 2 ? "<item jid='c" + i + "@localhost' name='N" + i + "' subscription='both'/>"
                  : "<item jid='c" + i + "@localhost' name='N" + i +
                        "' subscription='to'><group>Stacje</group></item>";
        // Checked before appending and with the tail counted, so the finished unit may reach the
        // limit but not pass it.
        if (head.size() + items.size() + item.size() + tail.size() > StreamFramer::kMaxUnit) break;
        items += item;
    }
    const std::string unit = head + items + tail;
    // An item is well under 200 characters, so stopping at the first that does not fit leaves a
    // smaller gap than that. This confirms the unit really is close to the limit.
    ASSERT_GT(unit.size(), StreamFramer::kMaxUnit - 200);
    x.Feed("<stream:stream from='localhost'>");
    x.Feed(unit);
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"stream_opened", "iq", "iq_query_result",
                                                     "iq_roster_result"}));
    // Each jid is distinct, so a skipped item would show as a smaller map.
    ASSERT_EQ(x.roster.size(), n);
    EXPECT_EQ(x.roster.at("c0@localhost").subscription, "to");
    const std::string last = std::to_string(n - 1);
    // Both kinds of item carry a name, so this check holds whether the last number is odd or even.
    EXPECT_EQ(x.roster.at("c" + last + "@localhost").name, "N" + last);
}

// A start tag that is cut off posts nothing, while a stanza whose start tag is complete is posted
// even if its content breaks off. A > inside a quoted attribute does not end the tag.
TEST(Reader, MalformedUnitsAreSkippedOrReadAsFarAsTheyGo) {
    const struct {
        std::string text;
        std::vector<std::string> events;
        // Compared only if a message was posted. References that are out of range, zero, unknown
        // or lack their semicolon stay as written, while valid ones are decoded: &#65; gives A and
        // &#x142; gives the two UTF-8 bytes c5 82.
        std::string body;
    } cases[] = {
        {"", {}, ""},
        {"<iq", {}, ""},
        {"<message from='a@b/c", {}, ""},
        {"</stream:stream>", {}, ""},
        {"<presence from='a@b/c'><status>open", {"presence"}, ""},
        {"<message from='a@b/c'><body>&#xFFFFFFFF;&#0;&bogus;&amp&#65;&#x142;</body></message>",
         {"message"},
         "&#xFFFFFFFF;&#0;&bogus;&ampA\xc5\x82"},
        {"<message from='a@b/c'><body a='>'>x</body></message>", {"message"}, "x"},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        FakeXmppSocket socket;
        XMPP x(&socket, clock);
        EventLog log(x);
        // Handed over directly as one unit instead of through Feed, so text that is not a complete
        // unit still reaches the parser.
        x.ProcessIncoming(c.text);
        // The events must be collected by hand here, before the names are compared.
        log.TakeAll();
        EXPECT_EQ(log.Names(), c.events) << c.text;
        if (const TPL* m = log.First("message")) {
            EXPECT_EQ(m->body, c.body) << c.text;
        }
    }
}

}  // namespace
