// Cutting the received stream into units: any split of a recorded session
// gives the same events, markup that could fool a plain search, and limits.
#include <gtest/gtest.h>

#include <random>

#include "EventLog.h"
#include "FakeClock.h"
#include "FakeXmppSocket.h"
#include "StreamFramer.h"
#include "XMPP.h"

namespace {

// What a Prosody sent to a client during a sign-in, a roster fetch, two
// presences, a version query and some station replies.
const std::string kSession =
    "<?xml version='1.0'?><stream:stream id='b34a02e3-2862-453e-9929-899151480a18' "
    "xml:lang='en' xmlns:stream='http://etherx.jabber.org/streams' xmlns='jabber:client' "
    "from='localhost'><stream:features><auth xmlns='http://jabber.org/features/iq-auth'/>"
    "</stream:features>"
    "<iq id='auth_1' type='result' from='localhost'/>"
    "<presence show='available' xml:lang='en' from='tarvel@localhost/Klient/h/1'>"
    "<status>Szczęść Boże</status><c node='Bot' ver='1.0' hash='sha-1' "
    "xmlns='http://jabber.org/protocol/caps'/><priority>30</priority></presence>"
    "<iq type='result' to='tarvel@localhost/Klient/h/1' id='iq_jabber:iq:roster_1'>"
    "<query ver='2' xmlns='jabber:iq:roster'><item jid='other@localhost' subscription='both'>"
    "<group>Stacje</group></item><item jid='x@localhost' name='X' subscription='to'/></query></iq>"
    " \n"
    "<presence show='available' xml:lang='en' from='tarvel@localhost/Serwer/h/COM3/C000'>"
    "<status>while( 1 ); ...</status><priority>30</priority></presence>"
    "<iq type='get' id='v1' from='other@localhost/r'><query xmlns='jabber:iq:version'/></iq>"
    "<message xml:lang='en' to='tarvel@localhost/Klient/h/1' type='chat' "
    "from='tarvel@localhost/Serwer/h/COM3/C000'><subject/><body>BQECAwQFBA==</body></message>"
    " "
    "<message xml:lang='en' to='tarvel@localhost/Klient/h/1' type='chat' "
    "from='tarvel@localhost/Serwer/h/COM3/C000'><subject/><body>BAABAgM=</body></message>"
    "<presence type='unavailable' from='tarvel@localhost/Serwer/h/COM3/C000'/>"
    "</stream:stream>";

// What one replay leaves behind: the events with their contents, the texts written to the socket,
// and the roster. Two runs are compared through these copies after their engines are gone.
struct Session {
    std::vector<std::pair<std::string, TPL>> events;
    std::vector<std::string> writes;
    std::map<std::string, TROSTER> roster;
};

// Builds a new clock, socket and engine on each call, so runs share no state. The log is attached
// before Authenticate, and the sign-in's own writes therefore stand in the result ahead of the
// replies to the chunks.
Session Feed(const std::vector<std::string>& chunks) {
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    x.user = "tarvel";
    x.server = "localhost";
    x.resource = "Klient/h/1";
    EventLog log(x);
    x.Authenticate();
    for (const std::string& c : chunks) x.Feed(c);
    return {log.entries, socket.writes, x.roster};
}

TEST(Framing, EverySplitGivesTheSameEvents) {
    const Session whole = Feed({kSession});
    std::vector<std::string> names;
    for (const auto& e : whole.events) names.push_back(e.first);
    // One unit may raise several events: the roster reply gives iq, iq_query_result and
    // iq_roster_result, the version query iq and iq_query_get. The features, the blanks between
    // stanzas and the closing stream tag add no name to the list.
    EXPECT_EQ(names,
              (std::vector<std::string>{"stream_opened", "auth_success", "iq", "presence", "iq",
                                        "iq_query_result", "iq_roster_result", "presence", "iq",
                                        "iq_query_get", "message", "message", "presence"}));
    EXPECT_EQ(whole.roster.size(), 2u);

    std::vector<std::string> bytes;
    // Cutting after each byte also splits tag names, attribute values and the two-byte UTF-8
    // letters of the status, so the engine must not interpret a chunk before the unit is whole.
    for (char c : kSession) bytes.emplace_back(1, c);
    const Session byByte = Feed(bytes);
    EXPECT_EQ(byByte.events, whole.events);
    EXPECT_EQ(byByte.writes, whole.writes);

    // Fixed seeds make a failing split repeatable with the same standard library; the seed in the
    // message tells which one to run again.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> size(1, 64);
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < kSession.size();) {
            // The draw is at least 1, so the loop always moves on, and the cap keeps the last
            // chunk inside the text: with 10 bytes left and a draw of 64, n is 10 and the loop
            // ends.
            const std::size_t n = std::min(size(rng), kSession.size() - at);
            chunks.push_back(kSession.substr(at, n));
            at += n;
        }
        const Session randomRun = Feed(chunks);
        EXPECT_EQ(randomRun.events, whole.events) << "seed " << seed;
        EXPECT_EQ(randomRun.writes, whole.writes) << "seed " << seed;
    }
}

// Runs the framer alone, without an engine. Text that stops in the middle of a unit ends the loop
// with NeedMore and leaves no trace in the result; an error is added as "ERROR" after the units
// cut before it.
std::vector<std::string> Units(const std::string& text) {
    StreamFramer framer;
    framer.Append(text);
    std::vector<std::string> units;
    std::string unit;
    StreamFramer::Result r;
    while ((r = framer.Next(unit)) == StreamFramer::Result::Unit) units.push_back(unit);
    if (r == StreamFramer::Result::Error) units.push_back("ERROR");
    return units;
}

TEST(Framing, MarkupThatLooksLikeTags) {
    // The declaration and the comment come back as part of the first unit, while the same kinds of
    // markup between stanzas are dropped: the row with "between" yields just the header and <a/>.
    const std::string header = "<?xml version='1.0'?><!-- hi --><stream:stream from='l'>";
    // The rows check that a quoted ">" or "/>", a CDATA section and a comment do not close the
    // element around them, and that a nested <a> is counted. In the last four rows the header is
    // still delivered before the error.
    const struct {
        std::string text;
        std::vector<std::string> units;
    } cases[] = {
        {header, {header}},
        {header + "<a x='>' y=\"/>\"/>", {header, "<a x='>' y=\"/>\"/>"}},
        {header + "<a><![CDATA[</a><b>]]></a>", {header, "<a><![CDATA[</a><b>]]></a>"}},
        {header + "<a><!-- </a> --></a>", {header, "<a><!-- </a> --></a>"}},
        {header + "<!-- between --> <?pi x?><a/>", {header, "<a/>"}},
        {header + "<a><a/><a></a></a><b/></stream:stream>",
         {header, "<a><a/><a></a></a>", "<b/>", "</stream:stream>"}},
        {header + "<a></b>", {header, "ERROR"}},
        {header + "< a/>", {header, "ERROR"}},
        {header + "<!DOCTYPE x>", {header, "ERROR"}},
        {header + "<a x='1' <b/>", {header, "ERROR"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Units(c.text), c.units) << c.text;
}

TEST(Framing, UnitOverTheLimitEndsTheConnection) {
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    EventLog log(x);
    // Set by hand because Authenticate is not called here; the check after the flood expects the
    // error to have cleared it.
    x.streamOpen = true;
    x.Feed("<stream:stream from='l'><message from='a@l/r'><body>");
    const std::string block(64 * 1024, 'A');
    // 17 blocks of 65536 bytes make 1114112, which must be more than a unit may hold. If the limit
    // were raised past that, the loop would run out with the socket still open and the test would
    // fail.
    for (int i = 0; i < 17 && !socket.closed; ++i) x.Feed(block);
    EXPECT_TRUE(socket.closed);
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"stream_opened", "stream_error"}));
    EXPECT_FALSE(x.streamOpen);
    // The fake socket drops writes after Close, so finding the closing tag last shows that it was
    // sent before the socket was closed.
    EXPECT_EQ(socket.writes.back(), "</stream:stream>");

    // A unit just under the limit still goes through.
    StreamFramer framer;
    // The two tags take 3 and 4 bytes, so a body shorter by 7 makes the finished unit exactly
    // kMaxUnit bytes long.
    framer.Append("<m>" + std::string(StreamFramer::kMaxUnit - 7, 'A'));
    std::string unit;
    EXPECT_EQ(framer.Next(unit), StreamFramer::Result::NeedMore);
    framer.Append("</m>");
    EXPECT_EQ(framer.Next(unit), StreamFramer::Result::Unit);
    EXPECT_EQ(unit.size(), StreamFramer::kMaxUnit);
    EXPECT_EQ(framer.Buffered(), 0u);
}

TEST(Framing, TextThatIsNotXmlEndsTheConnection) {
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    EventLog log(x);
    // The good presence and the bad text arrive in one chunk: the presence must still be reported,
    // and the error only after it.
    x.Feed("<stream:stream from='l'><presence from='a@l/r'/><<<>>>");
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"stream_opened", "presence", "stream_error"}));
    EXPECT_TRUE(socket.closed);
}

TEST(Framing, AttributesOutOfShapeEndTheStream) {
    // A value without quotes must not leave the framer inside a tag that
    // swallows every unit after it up to the limit.
    const std::string next = "<message from='a@l/r' type='chat'><body>po</body></message>";
    const struct {
        std::string tag;
        bool malformed;
    } cases[] = {
        {"<a b=c>x</a>", true},           {"<a b=c/>", true},    {"<a b>x</a>", true},
        {"<a b='1'c='2'/>", true},        {"<a ='1'/>", true},   {"<a b='1' =/>", true},
        {"<a b = '1' c=\"2\" />", false}, {"<a b='>'/>", false}, {"<a\tb='1'\n/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        FakeClock clock;
        FakeXmppSocket socket;
        XMPP x(&socket, clock);
        EventLog log(x);
        // A well-formed <a> raises no event of its own, so the message is the only sign that the
        // framer left the tag correctly. After a malformed one the message must not appear, though
        // it came in the same chunk.
        x.Feed("<stream:stream from='l'>" + c.tag + next);
        const std::vector<std::string> expected =
            c.malformed ? std::vector<std::string>{"stream_opened", "stream_error"}
                        : std::vector<std::string>{"stream_opened", "message"};
        EXPECT_EQ(log.Names(), expected);
        EXPECT_EQ(socket.closed, c.malformed);
    }
}

TEST(Framing, BlanksBetweenStanzasAreNotKept) {
    StreamFramer framer;
    framer.Append("<stream:stream>");
    std::string unit;
    ASSERT_EQ(framer.Next(unit), StreamFramer::Result::Unit);
    // Blanks sent to keep a link alive would pile up here to 4000 bytes if they were kept; the
    // buffer must be empty instead.
    for (int i = 0; i < 1000; ++i) {
        framer.Append("   \n");
        EXPECT_EQ(framer.Next(unit), StreamFramer::Result::NeedMore);
    }
    EXPECT_EQ(framer.Buffered(), 0u);
}

}  // namespace
