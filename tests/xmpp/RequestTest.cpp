// The synchronous chat request over the socket double.
#include <gtest/gtest.h>

#include "EventLog.h"
#include "FakeClock.h"
#include "FakeXmppSocket.h"
#include "XMPP.h"

namespace {

const std::string kServer = "tarvel@l/Serwer/h/COM3/C000";

std::string Reply(const std::string& from, const std::string& body,
                  const std::string& type = "chat") {
    return "<message to='tarvel@l/Klient/h/1' type='" + type + "' from='" + from +
           "'><subject/><body>" + body + "</body></message>";
}

struct RequestCase {
    const char* name;
    std::vector<std::string> reads;
    bool result;
    std::string reply;
    std::vector<std::string> laterEvents;  // handled after Request, from the event loop
};

const RequestCase kCases[] = {
    {"ExactSender", {Reply(kServer, "OK")}, true, "OK", {}},
    {"BareJidIsNotTheSender", {Reply("tarvel@l", "OK")}, false, "old", {"message"}},
    {"OtherResourceIsNotTheSender", {Reply("tarvel@l/Serwer/x", "OK")}, false, "old", {"message"}},
    {"NoData", {}, false, "old", {}},
    {"PresenceBeforeReplyIsKept",
     {"<presence from='a@l/r'><status>s</status></presence>" + Reply(kServer, "BQE=")},
     true,
     "BQE=",
     {"presence"}},
    {"OtherSenderFirstThenReply",
     {Reply("other@l/r", "no"), Reply(kServer, "yes")},
     true,
     "yes",
     {"message"}},
    {"ReplySplitOverReads",
     {Reply(kServer, "split").substr(0, 20), Reply(kServer, "split").substr(20)},
     true,
     "split",
     {}},
    {"BounceIsNoReply", {Reply(kServer, "at+state?", "error")}, false, "old", {"message"}},
    {"UnitsAfterTheReplyAreKept",
     {Reply(kServer, "OK") + "<presence from='a@l/r'/>"},
     true,
     "OK",
     {"presence"}},
};

class RequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, WaitsForTheExactSender) {
    const RequestCase& c = GetParam();
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    x.authenticated = true;
    EventLog log(x);
    for (const std::string& r : c.reads) socket.reads.push_back(r);
    std::string reply = "old";
    EXPECT_EQ(x.Request(kServer, "at+state?", reply), c.result);
    EXPECT_EQ(reply, c.reply);
    ASSERT_GE(socket.writes.size(), 1u);
    EXPECT_EQ(socket.writes[0], "<message type=\"chat\" to=\"" + kServer +
                                    "\" ><subject></subject><body>at+state?</body></message>");
    EXPECT_TRUE(log.entries.empty()) << "nothing is handled inside the request";
    socket.RunPosted();
    EXPECT_EQ(log.Names(), c.laterEvents);
}

INSTANTIATE_TEST_SUITE_P(Replies, RequestTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Request, NotSignedInWritesNothingButWaits) {
    FakeClock clock;
    FakeXmppSocket socket;
    XMPP x(&socket, clock);
    socket.reads.push_back(Reply(kServer, "OK"));
    std::string reply;
    EXPECT_TRUE(x.Request(kServer, "at+state?", reply));
    EXPECT_TRUE(socket.writes.empty());
    EXPECT_EQ(reply, "OK");
}

TEST(Request, BytesFedDuringTheWaitReachTheRequest) {
    // A socket whose wait lets the program's read handler feed the engine.
    struct FeedingSocket : FakeXmppSocket {
        XMPP* engine = nullptr;
        std::int64_t ReceiveLength() override { return 0; }
        bool WaitForData(int) override {
            if (reads.empty()) return false;
            engine->Feed(ReceiveText());
            return true;
        }
    } socket;
    FakeClock clock;
    XMPP x(&socket, clock);
    socket.engine = &x;
    EventLog log(x);
    socket.reads.push_back("<presence from='a@l/r'/>" + Reply(kServer, "OK"));
    std::string reply;
    EXPECT_TRUE(x.Request(kServer, "at+state?", reply));
    EXPECT_EQ(reply, "OK");
    EXPECT_TRUE(log.entries.empty());
    // The program's next read comes before the scheduled drain: order holds.
    x.Feed("<message from='b@l/2'><body>later</body></message>");
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"presence", "message"}));
    socket.RunPosted();
    EXPECT_EQ(log.entries.size(), 2u);
}

}  // namespace
