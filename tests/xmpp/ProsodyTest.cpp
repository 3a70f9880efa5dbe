// Sessions against a real Prosody on loopback: sign-in, roster, presence
// between two resources of one account, the chat request between two
// sessions, a reconnect after the server drops a connection, and a session
// that signs in again by itself when the server comes back. Everything
// runs on this one thread, driven by the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "Clock.h"
#include "JournalCapture.h"
#include "ProsodyServer.h"
#include "Reconnect.h"
#include "XmppSession.h"

namespace {

const char* kUser = "tarvel";
const char* kPassword = "s3cret&<pass>";

// Runs the event loop until the condition holds or ms pass.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    QTimer tick;  // wakes the wait below to look at the condition again
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A signal the session gave, with its arguments.
struct Seen {
    std::string name;
    QStringList args;
};

// One copy of the program's XMPP side, with a log of the session's signals.
class Peer {
  public:
    Peer(const ProsodyServer& server, const std::string& password, const std::string& resource)
        : account{"localhost", static_cast<quint16>(server.port()), kUser, password, resource} {
        session.Engine().clientName = "Tarvel";
        session.Engine().clientVersion = "1.1";
        auto note = [this](const char* name) {
            return [this, name] { seen.push_back({name, {}}); };
        };
        QObject::connect(&session, &XmppSession::signedIn, note("signedIn"));
        QObject::connect(&session, &XmppSession::signInRefused, note("signInRefused"));
        QObject::connect(&session, &XmppSession::rosterChanged, note("rosterChanged"));
        QObject::connect(&session, &XmppSession::disconnected, note("disconnected"));
        QObject::connect(&session, &XmppSession::presence,
                         [this](const QString& from, const QString& type, const QString& show,
                                const QString& status) {
                             seen.push_back({"presence", {from, type, show, status}});
                         });
        QObject::connect(&session, &XmppSession::chatMessage,
                         [this](const QString& from, const QString& body) {
                             seen.push_back({"chatMessage", {from, body}});
                             if (onChat) onChat(from, body);
                         });
        QObject::connect(&session, &XmppSession::socketError,
                         [this](XmppSession::SocketErrorKind, const QString& text) {
                             seen.push_back({"socketError", {text}});
                         });
        session.ConnectToServer(account);
    }

    int Count(const std::string& name) const {
        int n = 0;
        for (const Seen& s : seen)
            if (s.name == name) ++n;
        return n;
    }
    bool WaitFor(const std::string& name, int count = 1) {
        return WaitUntil([&] { return Count(name) >= count; });
    }
    // Signed in and the roster is in: presences from now on stay in it.
    bool WaitReady(int signIns = 1) {
        return WaitFor("signedIn", signIns) &&
               WaitUntil([&] { return session.Engine().pendingQueries.empty(); });
    }
    // Sends a presence and waits for the server to bring it back.
    bool Announce(const QString& status) {
        session.Engine().SendPresence("available", "available", status.toStdString(), 30);
        return WaitUntil([&] { return PresenceAt(Jid(), status).has_value(); });
    }
    // Index in the log of the first presence from that JID with that status.
    std::optional<std::size_t> PresenceAt(const std::string& from, const QString& status) const {
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].name == "presence" && seen[i].args[0] == QString::fromStdString(from) &&
                seen[i].args[3] == status)
                return i;
        return std::nullopt;
    }
    std::string Jid() const { return session.OwnJid(); }

    XmppAccount account;
    SystemClock clock;
    XmppSession session{clock};
    std::vector<Seen> seen;
    std::function<void(const QString&, const QString&)> onChat;
};

class ProsodyTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ProsodyServer>();
        std::string error;
        if (!server_->Register(kUser, kPassword, error) || !server_->Start(error)) {
            startError_ = error;
            server_.reset();
        }
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_) << "Prosody did not start: " << startError_; }

    static std::unique_ptr<ProsodyServer> server_;
    static std::string startError_;
};

std::unique_ptr<ProsodyServer> ProsodyTest::server_;
std::string ProsodyTest::startError_;

TEST_F(ProsodyTest, SignInWithTheRightPassword) {
    Peer a(*server_, kPassword, "Klient/h/1");
    ASSERT_TRUE(a.WaitFor("signedIn")) << server_->Log();
    EXPECT_TRUE(a.session.SignedIn());
    EXPECT_EQ(a.session.ServerDomain(), "localhost");
    // The server sends our own presence back, "available" meaning no type.
    ASSERT_TRUE(WaitUntil([&] { return a.PresenceAt(a.Jid(), "Szczęść Boże").has_value(); }));
    const Seen& own = a.seen[*a.PresenceAt(a.Jid(), "Szczęść Boże")];
    EXPECT_EQ(own.args[1], "");
    EXPECT_EQ(own.args[2], "available");
    ASSERT_TRUE(WaitUntil([&] { return a.session.Engine().pendingQueries.empty(); }))
        << "the roster query is answered";
    EXPECT_GE(a.Count("rosterChanged"), 1);
    EXPECT_EQ(a.Count("disconnected") + a.Count("socketError") + a.Count("signInRefused"), 0);
}

TEST_F(ProsodyTest, SignInWithTheWrongPassword) {
    Peer a(*server_, "wrong", "Klient/h/2");
    ASSERT_TRUE(a.WaitFor("signInRefused")) << server_->Log();
    EXPECT_FALSE(a.session.SignedIn());
    EXPECT_EQ(a.Count("signedIn"), 0);
}

TEST_F(ProsodyTest, TwoSessionsSeeEachOtherAndRequestGetsTheReply) {
    // The server copy answers "at+state?" with a presence and then the
    // reply, and ignores everything else.
    Peer server(*server_, kPassword, "Serwer/h/COM3/C000");
    server.onChat = [&server](const QString& from, const QString& body) {
        if (body != "at+state?") return;
        server.session.Engine().SendPresence("available", "available", "busy", 30);
        server.session.Engine().SendMessageStanza(from.toStdString(), "", "BQECAwQFBA==", "chat");
    };
    ASSERT_TRUE(server.WaitReady()) << server_->Log();
    Peer client(*server_, kPassword, "Klient/h/3");
    ASSERT_TRUE(client.WaitReady()) << server_->Log();
    ASSERT_TRUE(server.Announce("while( 1 ); ..."));
    ASSERT_TRUE(WaitUntil([&] {
        const auto& roster = client.session.Engine().roster;
        auto it = roster.find("tarvel@localhost");
        return it != roster.end() && it->second.presences.count("Serwer/h/COM3/C000") > 0;
    }));
    const TPRESENCE& seen =
        client.session.Engine().roster.at("tarvel@localhost").presences.at("Serwer/h/COM3/C000");
    EXPECT_EQ(seen.type, "");
    EXPECT_EQ(seen.show, "available");
    ASSERT_TRUE(WaitUntil([&] {
        return server.PresenceAt(client.Jid(), "Szczęść Boże").has_value();
    })) << "the server copy sees the client";

    using Result = XMPP::RequestResult;
    std::optional<std::pair<Result, std::string>> outcome;
    std::size_t answeredAt = 0;
    auto note = [&](Result r, const std::string& reply) {
        outcome.emplace(r, reply);
        answeredAt = client.seen.size();
    };
    ASSERT_TRUE(client.session.Request(server.Jid(), "at+state?", note));
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); })) << server_->Log();
    EXPECT_EQ(outcome->first, Result::Answered);
    EXPECT_EQ(outcome->second, "BQECAwQFBA==");
    // The presence sent before the reply was handled before it, at once.
    const auto busy = client.PresenceAt(server.Jid(), "busy");
    ASSERT_TRUE(busy.has_value());
    EXPECT_LT(*busy, answeredAt);
    EXPECT_EQ(client.Count("chatMessage"), 0) << "the reply is the request's alone";

    client.session.Engine().SetRequestTimeout(500);
    outcome.reset();
    ASSERT_TRUE(client.session.Request(server.Jid(), "at+silence", note));
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->first, Result::NoAnswer);
    EXPECT_EQ(outcome->second, "");
}

TEST_F(ProsodyTest, ReconnectAfterTheServerDropsTheConnection) {
    Peer a(*server_, kPassword, "Klient/h/4");
    ASSERT_TRUE(a.WaitReady()) << server_->Log();
    ASSERT_TRUE(a.Announce("first"));
    ASSERT_FALSE(a.session.Engine().roster.empty());

    // A second sign-in with the same resource makes the server end the
    // first one's stream.
    {
        Peer b(*server_, kPassword, "Klient/h/4");
        ASSERT_TRUE(a.WaitFor("disconnected")) << server_->Log();
        EXPECT_FALSE(a.session.SignedIn());
        EXPECT_FALSE(a.session.Engine().streamOpen);
        EXPECT_TRUE(a.session.Engine().roster.empty());
        ASSERT_TRUE(b.WaitFor("signedIn"));
        b.session.Leave();
        ASSERT_TRUE(b.WaitFor("disconnected"));
    }

    const std::size_t before = a.seen.size();
    a.session.ConnectToServer(a.account);
    ASSERT_TRUE(a.WaitReady(2)) << server_->Log();
    EXPECT_EQ(a.session.Engine().idCounters["auth"], 2u);
    ASSERT_TRUE(a.Announce("second"));
    EXPECT_FALSE(a.session.Engine().roster.empty());
    for (std::size_t i = before; i < a.seen.size(); ++i) EXPECT_NE(a.seen[i].name, "signInRefused");
}

TEST_F(ProsodyTest, TheSessionSignsInAgainWhenTheServerComesBack) {
    JournalCapture journal;
    const XmppAccount account{"localhost", static_cast<quint16>(server_->port()), kUser, kPassword,
                              "Serwer/h/ttyUSB0/C000"};
    SystemClock clock;
    QtTimers timers;
    XmppSession session(clock, &timers);
    XmppReconnect policy(session, timers);
    int signIns = 0;
    QObject::connect(&session, &XmppSession::signedIn, [&] { ++signIns; });
    policy.Start(account);
    ASSERT_TRUE(WaitUntil([&] { return signIns == 1; })) << server_->Log();

    server_->Halt();
    ASSERT_TRUE(WaitUntil([&] { return !session.SignedIn(); }));
    std::string error;
    ASSERT_TRUE(server_->Resume(error)) << error;
    // The first try comes 5 s after the loss; a slow start may need a second.
    ASSERT_TRUE(WaitUntil([&] { return signIns == 2; }, 40000)) << server_->Log();
    EXPECT_TRUE(session.SignedIn());
    EXPECT_EQ(policy.NextDelayMs(), XmppReconnect::kFirstDelayMs);

    std::size_t down = 0, again = 0;
    for (const auto& line : journal.lines) {
        down += line.find("XMPP connection to localhost:") != std::string::npos;
        again += line.find("XMPP signed in to localhost:") != std::string::npos;
        EXPECT_EQ(line.find(kPassword), std::string::npos);
    }
    EXPECT_EQ(down, 1u);
    EXPECT_EQ(again, 1u);
    policy.Stop();
    session.Leave();
}

}  // namespace
