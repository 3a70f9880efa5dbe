// Signing in again after a lost connection, over the socket double with
// fake timers: the back-off schedule, its reset on sign-in, and what
// disarms it. The server's side is played by the test.
#include <gtest/gtest.h>

#include <vector>

#include "FakeClock.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "JournalCapture.h"
#include "Reconnect.h"
#include "XmppSession.h"

namespace {

// A plain connection, allowed to carry the password, to a server that signs
// in the old way.
const XmppAccount kAccount = [] {
    XmppAccount a;
    a.server = "xmpp.example.net";
    a.port = 5222;
    a.user = "tarvel";
    a.password = "pa&ss";
    a.resource = "Serwer/h/ttyUSB0/C000";
    a.tls = false;
    a.allowPlainPassword = true;
    return a;
}();
const char* const kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='xmpp.example.net'>";

struct Link {
    Link() {
        QObject::connect(&policy, &XmppReconnect::tryingAgain,
                         [this](int) { triedAt.push_back(timers.NowMs()); });
    }
    // The transport comes up and the server accepts the sign-in.
    void Accept() {
        socket.connected = true;
        session.HandleConnected();
        Inject(kHeader);
        const std::string id = "auth_" + std::to_string(session.Engine().idCounters["auth"]);
        Inject("<iq type='result' id='" + id + "'/>");
        ASSERT_TRUE(session.SignedIn());
    }
    void Drop() {
        socket.connected = false;
        session.HandleDisconnected();
    }
    void Refuse() {
        session.HandleSocketError(XmppSession::SocketErrorKind::Connect,
                                  QStringLiteral("Connection refused"));
    }
    void Inject(const std::string& text) {
        socket.reads.push_back(text);
        session.HandleReadable();
    }

    FakeClock clock;
    FakeTimers timers{&clock};
    FakeXmppSocket socket;
    XmppSession session{socket, clock, &timers};
    XmppReconnect policy{session, timers};
    std::vector<std::int64_t> triedAt;
};

TEST(XmppBackOff, WaitsDoubleFromFiveSecondsToFiveMinutesAndStartOverAfterASignIn) {
    JournalCapture journal;
    Link l;
    l.policy.Start(kAccount);
    l.Accept();
    l.Drop();
    // Every try fails: the waits between them.
    const std::int64_t expected[] = {5, 10, 20, 40, 80, 160, 300, 300, 300};
    std::int64_t at = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        at += expected[i] * 1000;
        l.timers.Advance(at - l.timers.NowMs() - 1);
        ASSERT_EQ(l.triedAt.size(), i) << "early try";
        l.timers.Advance(1);
        ASSERT_EQ(l.triedAt.back(), at);
        l.Refuse();
    }
    EXPECT_EQ(l.policy.Tries(), 9);
    // One line for the loss, not one per failed try.
    ASSERT_EQ(journal.lines.size(), 1u);
    EXPECT_NE(journal.lines[0].find("XMPP connection to xmpp.example.net:5222 down (connection "
                                    "lost); signing in again in 5 s"),
              std::string::npos);

    // The tenth try gets through.
    l.timers.Advance(300 * 1000);
    ASSERT_EQ(l.triedAt.size(), 10u);
    l.Accept();
    ASSERT_EQ(journal.lines.size(), 2u);
    EXPECT_NE(journal.lines[1].find("XMPP signed in to xmpp.example.net:5222 again after 10 tries"),
              std::string::npos);
    EXPECT_EQ(l.policy.NextDelayMs(), 5000);
    for (const auto& line : journal.lines) EXPECT_EQ(line.find("pa&ss"), std::string::npos);

    // The next loss waits 5 s again, and is logged again.
    l.triedAt.clear();
    const std::int64_t dropAt = l.timers.NowMs();
    l.Drop();
    l.timers.Advance(5000);
    ASSERT_EQ(l.triedAt.size(), 1u);
    EXPECT_EQ(l.triedAt[0] - dropAt, 5000);
    EXPECT_EQ(journal.lines.size(), 3u);
}

TEST(XmppBackOff, AServerThatCannotBeReachedAtStartIsTriedAgain) {
    Link l;
    l.policy.Start(kAccount);
    l.Refuse();  // the first connection fails
    l.timers.Advance(5000);
    ASSERT_EQ(l.triedAt.size(), 1u);
    // An error on the way and the disconnect after it are one loss.
    l.socket.connected = true;
    l.session.HandleConnected();
    l.session.HandleSocketError(XmppSession::SocketErrorKind::Receive, QStringLiteral("reset"));
    l.Drop();
    EXPECT_EQ(l.timers.Pending(), 1u);
    l.timers.Advance(10000);
    ASSERT_EQ(l.triedAt.size(), 2u);
    EXPECT_EQ(l.triedAt[1] - l.triedAt[0], 10000);
    l.Accept();
    EXPECT_EQ(l.policy.Tries(), 0);
}

// A server that accepts and then says nothing: the attempt ends at the
// sign-in deadline with a line naming where and at which step, and the
// policy tries again on its back-off.
TEST(XmppBackOff, AConnectionThatNeverSignsInIsDroppedAndTriedAgain) {
    JournalCapture journal;
    Link l;
    std::vector<XmppSession::State> states;
    QObject::connect(&l.session, &XmppSession::stateChanged,
                     [&](XmppSession::State s) { states.push_back(s); });
    l.policy.Start(kAccount);
    l.socket.connected = true;
    l.session.HandleConnected();  // the server says nothing after this
    EXPECT_EQ(l.session.state(), XmppSession::State::SigningIn);
    l.timers.Advance(kAccount.signInSeconds * 1000 - 1);
    EXPECT_FALSE(l.socket.closed);
    l.timers.Advance(1);
    EXPECT_TRUE(l.socket.closed);
    EXPECT_EQ(l.session.state(), XmppSession::State::Offline);
    EXPECT_TRUE(l.policy.Waiting());
    ASSERT_FALSE(journal.lines.empty());
    EXPECT_NE(journal.lines[0].find("XMPP sign-in to xmpp.example.net:5222 stalled at the stream "
                                    "header step: not signed in within 30 s"),
              std::string::npos)
        << journal.lines[0];
    l.timers.Advance(5000);
    EXPECT_EQ(l.triedAt.size(), 1u);
    EXPECT_EQ(states, (std::vector<XmppSession::State>{XmppSession::State::SigningIn,
                                                       XmppSession::State::Offline,
                                                       XmppSession::State::SigningIn}));
}

struct DisarmCase {
    const char* name;
    void (*act)(Link&);
};

class XmppNoRetry : public ::testing::TestWithParam<DisarmCase> {};

TEST_P(XmppNoRetry, NothingIsTriedAgain) {
    Link l;
    l.policy.Start(kAccount);
    GetParam().act(l);
    l.timers.Advance(3600 * 1000);
    EXPECT_TRUE(l.triedAt.empty());
    EXPECT_FALSE(l.policy.Waiting());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmppNoRetry,
    ::testing::Values(DisarmCase{"NotStarted",
                                 [](Link& l) {
                                     l.policy.Stop();
                                     l.Refuse();
                                 }},
                      DisarmCase{"SignedOff",
                                 [](Link& l) {
                                     l.Accept();
                                     l.policy.Stop();
                                     l.session.Leave();
                                     l.Drop();
                                 }},
                      DisarmCase{"StoppedWhileWaiting",
                                 [](Link& l) {
                                     l.Accept();
                                     l.Drop();
                                     l.policy.Stop();
                                 }},
                      DisarmCase{"SignInRefused",
                                 [](Link& l) {
                                     l.socket.connected = true;
                                     l.session.HandleConnected();
                                     l.Inject(kHeader);
                                     l.Inject(
                                         "<iq type='error' id='auth_1'><error code='401'/></iq>");
                                     l.Drop();
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
