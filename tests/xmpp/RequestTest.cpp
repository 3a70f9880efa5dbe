// The chat request over the socket double and the timer double: replies,
// the deadline, and the units that arrive while a request waits.
#include <gtest/gtest.h>

#include "EventLog.h"
#include "FakeClock.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "XMPP.h"

namespace {

using Result = XMPP::RequestResult;

// Only this full address counts as the sender of a reply. Its resource contains slashes itself, so
// neither the part before the first slash nor another resource of the same account may match it.
const std::string kServer = "tarvel@l/Serwer/h/COM3/C000";
const std::string kHeader = "<stream:stream from='l' id='s1'>";

// The arguments go into the XML as they are, without escaping. A body with an ampersand must
// therefore be passed as an entity, as the ReplyWithEntities case does, or the unit would not be
// well-formed.
std::string Reply(const std::string& from, const std::string& body,
                  const std::string& type = "chat") {
    return "<message to='tarvel@l/Klient/h/1' type='" + type + "' from='" + from +
           "'><subject/><body>" + body + "</body></message>";
}

// This is compared byte for byte with what the engine writes, so the double quotes, the blank
// before the closing bracket and the empty subject all count.
std::string Asked(const std::string& to, const std::string& body) {
    return "<message type=\"chat\" to=\"" + to + "\" ><subject></subject><body>" + body +
           "</body></message>";
}

// A signed-in engine whose events, and the outcomes of its requests, go
// into one log in the order they happen.
struct Client {
    // The sign-in itself is skipped: the flag is set by hand once the stream header is fed. The
    // log and the writes are cleared last, so that whatever the header caused does not show up in
    // a test's expectations.
    Client() {
        x.server = "l";
        x.Feed(kHeader);
        x.authenticated = true;
        log.entries.clear();
        socket.writes.clear();
    }
    // The handler keeps a pointer to this Client, which must stay in place for as long as a
    // request waits. The reply text is appended to every outcome, so expecting a plain "no answer"
    // or "not sent" also checks that no text comes with a failure.
    XMPP::ReplyHandler Note() {
        return [this](Result r, const std::string& reply) {
            ++calls;
            const char* word = r == Result::Answered   ? "reply:"
                               : r == Result::NoAnswer ? "no answer"
                                                       : "not sent";
            // The outcome goes into the same list as the engine's events, with an empty template.
            // That is how the tests can compare the order of replies and events.
            log.entries.emplace_back(word + reply, TPL{});
        };
    }

    // The order of the members matters: the timers need the clock, the engine needs the socket,
    // clock and timers, and the log needs the engine. Destruction runs backwards, so the engine is
    // gone before the doubles it was given.
    FakeClock clock;
    FakeTimers timers{&clock};
    FakeXmppSocket socket;
    XMPP x{&socket, clock, &timers};
    EventLog log{x};
    int calls = 0;
};

// Each entry of reads is one call of Feed, so a case can put several units into one read or cut
// one unit in two.
struct RequestCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> log;  // events and the outcome, as they happened
};

// ReplySplitOverReads cuts after 20 characters, just behind "tarvel@" in the to attribute, so the
// first read holds no complete unit. A message that does not qualify as the reply is logged as an
// ordinary message and leaves the request waiting.
const RequestCase kCases[] = {
    {"ExactSender", {Reply(kServer, "OK")}, {"reply:OK"}},
    {"BareJidIsNotTheSender", {Reply("tarvel@l", "OK")}, {"message", "no answer"}},
    {"OtherResourceIsNotTheSender", {Reply("tarvel@l/Serwer/x", "OK")}, {"message", "no answer"}},
    {"NoData", {}, {"no answer"}},
    {"PresenceBeforeReplyIsHandledFirst",
     {"<presence from='a@l/r'><status>s</status></presence>" + Reply(kServer, "BQE=")},
     {"presence", "reply:BQE="}},
    {"OtherSenderFirstThenReply",
     {Reply("other@l/r", "no"), Reply(kServer, "yes")},
     {"message", "reply:yes"}},
    {"ReplySplitOverReads",
     {Reply(kServer, "split").substr(0, 20), Reply(kServer, "split").substr(20)},
     {"reply:split"}},
    {"BounceIsNoReply", {Reply(kServer, "at+state?", "error")}, {"message", "no answer"}},
    {"UnitsAfterTheReplyFollowIt",
     {Reply(kServer, "OK") + "<presence from='a@l/r'/>"},
     {"reply:OK", "presence"}},
    {"ReplyWithEntities", {Reply(kServer, "a &amp; b")}, {"reply:a & b"}},
};

class RequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, CallsBackOnceInOrderOfArrival) {
    const RequestCase& c = GetParam();
    Client cl;
    EXPECT_TRUE(cl.x.Request(kServer, "at+state?", cl.Note()));
    EXPECT_EQ(cl.socket.writes, std::vector<std::string>{Asked(kServer, "at+state?")});
    EXPECT_EQ(cl.calls, 0) << "nothing is answered before a unit or the deadline";
    for (const std::string& r : c.reads) cl.x.Feed(r);
    // The deadline is 3000 ms. One millisecond before it an unanswered request must still be
    // pending, and the next millisecond ends it. Cases that got their reply skip that last step.
    cl.timers.Advance(2999);
    if (cl.calls == 0) {
        EXPECT_EQ(cl.x.PendingRequests(), 1u);
        cl.timers.Advance(1);
    }
    EXPECT_EQ(cl.calls, 1);
    EXPECT_EQ(cl.log.Names(), c.log);
    EXPECT_EQ(cl.x.PendingRequests(), 0u);
    EXPECT_EQ(cl.timers.Pending(), 0u) << "an answered request leaves no timer behind";
    cl.timers.Advance(10000);
    EXPECT_EQ(cl.calls, 1);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Replies, RequestTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Request, NothingSentIsReportedAtOnce) {
    struct Case {
        const char* name;
        bool authenticated;
        bool connected;
    } cases[] = {{"not signed in", false, true}, {"not connected", true, false}};
    for (const Case& c : cases) {
        Client cl;
        cl.x.authenticated = c.authenticated;
        cl.socket.connected = c.connected;
        // The handler has already run when Request returns false, so a caller must be ready for
        // the callback inside the call. No request is left waiting, which the reply fed below
        // confirms by arriving as a plain message.
        EXPECT_FALSE(cl.x.Request(kServer, "at+state?", cl.Note())) << c.name;
        EXPECT_EQ(cl.log.Names(), std::vector<std::string>{"not sent"}) << c.name;
        EXPECT_TRUE(cl.socket.writes.empty()) << c.name;
        EXPECT_EQ(cl.timers.Pending(), 0u) << c.name;
        // A reply that turns up anyway is an ordinary message.
        cl.x.Feed(Reply(kServer, "OK"));
        EXPECT_EQ(cl.log.Names(), (std::vector<std::string>{"not sent", "message"})) << c.name;
        EXPECT_EQ(cl.calls, 1) << c.name;
    }
}

TEST(Request, OnlyOneReplyIsTaken) {
    Client cl;
    cl.x.Request(kServer, "at+state?", cl.Note());
    // Both replies come in a single read. The first one uses up the request, so the second finds
    // nobody waiting, although its sender matches.
    cl.x.Feed(Reply(kServer, "first") + Reply(kServer, "second"));
    EXPECT_EQ(cl.log.Names(), (std::vector<std::string>{"reply:first", "message"}));
    EXPECT_EQ(cl.log.entries.back().second.body, "second");
}

TEST(Request, EachRequestHasItsOwnDeadlineAndSender) {
    Client cl;
    const std::string other = "tarvel@l/Serwer/h2/COM1/C001";
    cl.x.Request(kServer, "at+state?", cl.Note());
    cl.timers.Advance(2000);
    cl.x.Request(other, "at+log", cl.Note());
    // Two requests to kServer now wait, with deadlines at 3000 and 5000 ms. If the reply went to
    // the newer one, the older would end with "no answer" at 3000 ms, within the next advance to
    // 4999 ms.
    cl.x.Request(kServer, "at+state?", cl.Note());
    // The oldest request to a sender takes its first reply.
    cl.x.Feed(Reply(kServer, "A"));
    EXPECT_EQ(cl.log.Names(), std::vector<std::string>{"reply:A"});
    cl.timers.Advance(2999);  // 4999 ms since the first, 2999 since the others
    EXPECT_EQ(cl.log.Names(), std::vector<std::string>{"reply:A"});
    cl.timers.Advance(1);
    EXPECT_EQ(cl.log.Names(), (std::vector<std::string>{"reply:A", "no answer", "no answer"}));
    EXPECT_EQ(cl.x.PendingRequests(), 0u);
}

TEST(Request, NextRequestFromTheCallback) {
    // The polling chain: each answer asks again at once.
    Client cl;
    std::vector<std::string> replies;
    // The lambda is held in a named function object so that it can pass itself on. It stops asking
    // after three outcomes, so no request still refers to these locals when the test ends.
    std::function<void(Result, const std::string&)> again = [&](Result r,
                                                                const std::string& reply) {
        replies.push_back(r == Result::Answered ? reply : "-");
        if (replies.size() < 3) cl.x.Request(kServer, "at+state?", again);
    };
    cl.x.Request(kServer, "at+state?", again);
    // The second reply is in the same read as the first. It can only be taken if the request made
    // inside the first callback is already waiting when the engine goes on to the next unit.
    cl.x.Feed(Reply(kServer, "1") + Reply(kServer, "2"));
    cl.timers.Advance(3000);
    EXPECT_EQ(replies, (std::vector<std::string>{"1", "2", "-"}));
    EXPECT_EQ(cl.socket.writes.size(), 3u);
}

TEST(Request, NoReplyIsTakenFromAFailedStream) {
    Client cl;
    // The answer to the first request asks again; then the stream fails,
    // which must not hand the second request the first one's reply.
    bool asked = false;
    cl.x.Request(kServer, "at+state?", [&](Result, const std::string&) {
        asked = cl.x.Request(kServer, "at+state?", cl.Note());
    });
    // The first handler logs nothing, so each outcome in the log belongs to the second request.
    // The failure leaves that request waiting, and it ends at its normal deadline.
    cl.x.Feed(Reply(kServer, "OK") + "<<<>>>");
    ASSERT_TRUE(asked);
    EXPECT_EQ(cl.log.Names(), std::vector<std::string>{"stream_error"});
    cl.timers.Advance(3000);
    EXPECT_EQ(cl.log.Names(), (std::vector<std::string>{"stream_error", "no answer"}));
}

TEST(Request, DestroyedEngineCancelsItsDeadlines) {
    FakeClock clock;
    FakeTimers timers{&clock};
    FakeXmppSocket socket;
    int calls = 0;
    {
        // The engine lives in an inner scope and the timers outlive it. A deadline left behind
        // would fire at 3000 ms into a destroyed object, which is why the advance below goes past
        // that point.
        XMPP x{&socket, clock, &timers};
        x.authenticated = true;
        x.Request(kServer, "at+state?", [&](Result, const std::string&) { ++calls; });
        EXPECT_EQ(timers.Pending(), 1u);
    }
    EXPECT_EQ(timers.Pending(), 0u);
    timers.Advance(5000);
    EXPECT_EQ(calls, 0);
}

}  // namespace
