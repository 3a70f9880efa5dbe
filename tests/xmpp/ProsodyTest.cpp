// Sessions against a real Prosody on loopback: sign-in, roster, presence
// between two resources of one account, the chat request between two
// sessions, a reconnect after the server drops a connection, and a session
// that signs in again by itself when the server comes back, over a plain
// legacy server; then the sign-in over STARTTLS, direct TLS and the legacy
// request behind STARTTLS, and certificates that do not verify. Everything
// runs on this one thread, driven by the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Base64.h"
#include "Clock.h"
#include "JournalCapture.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "ProsodySuite.h"
#include "Reconnect.h"
#include "WaitUntil.h"
#include "XmppSession.h"

namespace {

const char* kUser = "tarvel";
// Holds characters that XML must escape, so a request that carries the password as text without
// escaping it would be broken and the sign-in would fail.
const char* kPassword = "s3cret&<pass>";

// A signal the session gave, with its arguments.
struct Seen {
    std::string name;
    // The order follows the signal: from, type, show, status for a presence; from, body for a chat
    // message; the text alone for a socket error. The other signals leave it empty.
    QStringList args;
};

// One copy of the program's XMPP side, with a log of the session's signals.
XmppAccount AccountFor(const ProsodyServer& server, const std::string& password,
                       const std::string& resource) {
    return ProsodyAccount(server, kUser, password, resource);
}

// Starts connecting in its constructor; a test then only waits for entries in `seen`. The log is
// never cleared, so counts run from the start of the Peer, across reconnects. The handlers hold
// this, so a Peer must stay where it was built.
class Peer {
  public:
    Peer(const ProsodyServer& server, const std::string& password, const std::string& resource)
        : Peer(AccountFor(server, password, resource)) {}
    explicit Peer(const XmppAccount& a, srv::SrvLookup* lookup = nullptr) : account(a) {
        // Must come before ConnectToServer, which needs the lookup to find its targets. The caller
        // keeps ownership; the SRV test declares its lookup before the Peer, so it lives longer.
        if (lookup) session.SetSrvLookup(*lookup);
        session.Engine().clientName = "Tarvel";
        session.Engine().clientVersion = "1.1";
        // Makes a handler that logs a signal by name only, for those whose arguments the tests do
        // not use.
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
                             // The message is logged before the handler runs, so what the handler
                             // sets off comes later in the log.
                             if (onChat) onChat(from, body);
                         });
        QObject::connect(&session, &XmppSession::socketError,
                         [this](XmppSession::SocketErrorKind kind, const QString& text) {
                             seen.push_back({"socketError", {text}});
                             // The kind is kept apart from the logged text, so tests can compare
                             // it without depending on the wording.
                             errors.push_back(kind);
                         });
        QObject::connect(&session, &XmppSession::connecting,
                         [this](const QString& host, quint16 port, bool directTls) {
                             attempts.push_back({host.toStdString(), port, directTls});
                         });
        // Last on purpose: with the handlers above connected first, a signal given during this
        // call is logged too.
        session.ConnectToServer(account);
    }

    int Count(const std::string& name) const {
        int n = 0;
        for (const Seen& s : seen)
            if (s.name == name) ++n;
        return n;
    }
    bool WaitFor(const std::string& name, int count = 1) {
        // Counts what is already in the log, so a signal that came before the call satisfies it at
        // once. To wait for a second sign-in, pass 2 and not 1.
        return WaitUntil([&] { return Count(name) >= count; });
    }
    // Signed in and the roster is in: presences from now on stay in it.
    bool WaitReady(int signIns = 1) {
        // The sign-in is checked first because the set of pending queries may also be empty before
        // the roster query has been sent.
        return WaitFor("signedIn", signIns) &&
               WaitUntil([&] { return session.Engine().pendingQueries.empty(); });
    }
    // Sends a presence and waits for the server to bring it back.
    bool Announce(const QString& status) {
        session.Engine().SendPresence("available", "available", status.toStdString(), 30);
        // The search covers the whole log, so the status must be new to this Peer: a repeated one
        // would be found in its old entry and the call would return before the server answered.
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
    // Built with the clock, so it has to be declared after it: members are initialised in the
    // order of declaration.
    XmppSession session{clock};
    std::vector<Seen> seen;
    std::vector<XmppSession::SocketErrorKind> errors;
    // The targets in the order the session tried them, including those that refused the
    // connection.
    std::vector<srv::ConnectTarget> attempts;
    // Empty unless a test sets it. Setting it after construction is early enough for messages,
    // since they arrive through the event loop, which runs only while the test waits.
    std::function<void(const QString&, const QString&)> onChat;
};

class ProsodyTest : public ProsodySuite<ProsodyTest> {
  protected:
    static void SetUpTestSuite() { StartProsody({{kUser, kPassword}}); }
};

TEST_F(ProsodyTest, SignInWithTheRightPassword) {
    Peer a(*server_, kPassword, "Klient/h/1");
    ASSERT_TRUE(a.WaitFor("signedIn")) << server_->Log();
    EXPECT_TRUE(a.session.SignedIn());
    EXPECT_EQ(a.session.ServerDomain(), "localhost");
    // The server sends our own presence back, "available" meaning no type.
    ASSERT_TRUE(WaitUntil([&] { return a.PresenceAt(a.Jid(), "Szczęść Boże").has_value(); }));
    // The index stays valid because entries are only ever added; the wait above has made sure that
    // there is one.
    const Seen& own = a.seen[*a.PresenceAt(a.Jid(), "Szczęść Boże")];
    EXPECT_EQ(own.args[1], "");
    EXPECT_EQ(own.args[2], "available");
    ASSERT_TRUE(WaitUntil([&] { return a.session.Engine().pendingQueries.empty(); }))
        << "the roster query is answered";
    EXPECT_GE(a.Count("rosterChanged"), 1);
    // Counts cannot be negative, so a sum of 0 means that none of the three occurred.
    EXPECT_EQ(a.Count("disconnected") + a.Count("socketError") + a.Count("signInRefused"), 0);
}

TEST_F(ProsodyTest, SignInWithTheWrongPassword) {
    Peer a(*server_, "wrong", "Klient/h/2");
    // A refused password has a signal of its own; waiting for it tells the refusal from a
    // connection that merely failed.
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
    // Sent only after the client's roster is in, so the presence is added to that roster and not
    // replaced by it.
    ASSERT_TRUE(server.Announce("while( 1 ); ..."));
    ASSERT_TRUE(WaitUntil([&] {
        // Both sessions use one account, so the client finds the other copy under its own bare
        // JID. The full JID is cut at the first slash: tarvel@localhost is the roster key and
        // Serwer/h/COM3/C000, slashes included, the key among the presences.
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
    // Empty until the callback has run, which keeps "not called yet" apart from a call with an
    // empty reply.
    std::optional<std::pair<Result, std::string>> outcome;
    std::size_t answeredAt = 0;
    auto note = [&](Result r, const std::string& reply) {
        outcome.emplace(r, reply);
        // The length of the log at the moment of the reply. An entry with a smaller index was
        // there already: a presence at index 6 needs a length of at least 7 by then.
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
    // A reply that answers a request goes to the callback and must not be reported as an ordinary
    // chat message as well.
    EXPECT_EQ(client.Count("chatMessage"), 0) << "the reply is the request's alone";

    // A short limit keeps the test quick. It is set only now, so the request above ran with the
    // engine's usual one.
    client.session.Engine().SetRequestTimeout(500);
    // Without this the next wait would be satisfied at once by the first request's outcome.
    outcome.reset();
    // The other copy's handler returns on this text without answering, so only the time limit can
    // end the request.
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
        // The loss must leave nothing of the old session behind: with the stream still marked open
        // or old presences in the roster, the next sign-in would start from a wrong state.
        EXPECT_FALSE(a.session.SignedIn());
        EXPECT_FALSE(a.session.Engine().streamOpen);
        EXPECT_TRUE(a.session.Engine().roster.empty());
        ASSERT_TRUE(b.WaitFor("signedIn"));
        // The second session gives up the resource, and the test waits until it has, so the first
        // one does not meet it there when it connects again.
        b.session.Leave();
        ASSERT_TRUE(b.WaitFor("disconnected"));
    }

    // Marks where the reconnect begins in the log; the loop at the end looks only at entries from
    // here on.
    const std::size_t before = a.seen.size();
    a.session.ConnectToServer(a.account);
    // The first sign-in is still in the log, so the second is waited for by its count.
    ASSERT_TRUE(a.WaitReady(2)) << server_->Log();
    EXPECT_EQ(a.session.Engine().idCounters["bind"], 2u);  // the second sign-in of the run
    // A different status than before, since Announce would take the old entry for "first" as the
    // server's answer.
    ASSERT_TRUE(a.Announce("second"));
    EXPECT_FALSE(a.session.Engine().roster.empty());
    for (std::size_t i = before; i < a.seen.size(); ++i) EXPECT_NE(a.seen[i].name, "signInRefused");
}

TEST_F(ProsodyTest, TheSessionSignsInAgainWhenTheServerComesBack) {
    JournalCapture journal;
    const XmppAccount account = AccountFor(*server_, kPassword, "Serwer/h/ttyUSB0/C000");
    SystemClock clock;
    QtTimers timers;
    // Session and policy share one set of real timers, so the test passes through the actual wait
    // between the loss and the next try.
    XmppSession session(clock, &timers);
    XmppReconnect policy(session, timers);
    int signIns = 0;
    QObject::connect(&session, &XmppSession::signedIn, [&] { ++signIns; });
    // The policy makes the connection itself, the first one too; the test never calls
    // ConnectToServer.
    policy.Start(account);
    ASSERT_TRUE(WaitUntil([&] { return signIns == 1; })) << server_->Log();

    server_->Halt();
    // The loss is awaited before the server starts again, so the session cannot miss the outage
    // and the second sign-in is truly a new one.
    ASSERT_TRUE(WaitUntil([&] { return !session.SignedIn(); }));
    std::string error;
    ASSERT_TRUE(server_->Resume(error)) << error;
    // The first try comes 5 s after the loss; a slow start may need a second.
    ASSERT_TRUE(WaitUntil([&] { return signIns == 2; }, 40000)) << server_->Log();
    EXPECT_TRUE(session.SignedIn());
    // A successful sign-in takes the wait back to its first value, so a later outage does not
    // inherit a longer delay from this one.
    EXPECT_EQ(policy.NextDelayMs(), XmppReconnect::kFirstDelayMs);

    std::size_t down = 0, again = 0;
    for (const auto& line : journal.lines) {
        // Each comparison adds 1 or 0. Two sign-ins and one loss must give one line of each kind,
        // however many tries the restart took.
        down += line.find("XMPP connection to " + server_->host() + ":") != std::string::npos;
        again += line.find("XMPP signed in to " + server_->host() + ":") != std::string::npos;
        EXPECT_EQ(line.find(kPassword), std::string::npos);
    }
    EXPECT_EQ(down, 1u);
    EXPECT_EQ(again, 1u);
    // The policy is stopped first, so that the intended sign-out does not count as a loss to
    // recover from.
    policy.Stop();
    session.Leave();
}

using ServerSetup = ProsodyServer::Setup;

// One server per set-up, started on first use and kept for the whole run.
ProsodyServer* ServerFor(ServerSetup setup, std::string& error) {
    static std::map<ServerSetup, std::unique_ptr<ProsodyServer>> servers;
    // Creates an empty entry on first use. It is filled only after a successful start, so after a
    // failure the caller gets null with the reason in `error`, and the next call tries again.
    auto& server = servers[setup];
    if (!server) {
        auto fresh = std::make_unique<ProsodyServer>(setup);
        // The account is registered before the server starts, so it is there for the first
        // sign-in.
        if (!fresh->Register(kUser, kPassword, error) || !fresh->Start(error)) return nullptr;
        server = std::move(fresh);
    }
    return server.get();
}

// The result is also used in test names, where gtest accepts only letters, digits and underscores,
// and in resources, so each set-up needs its own plain word.
const char* SetupName(ServerSetup setup) {
    switch (setup) {
        case ServerSetup::StartTls:
            return "StartTls";
        case ServerSetup::DirectTls:
            return "DirectTls";
        case ServerSetup::LegacyOnly:
            return "LegacyOnly";
        case ServerSetup::Example:
            return "Example";
        case ServerSetup::PlainLegacy:
            break;
    }
    return "PlainLegacy";
}

bool Encrypted(XmppSession& session) {
    // The cast gives null for a socket of another class and for no socket at all; both count as
    // not encrypted. An SSL socket still in plain mode does so through isEncrypted().
    const auto* ssl = qobject_cast<const QSslSocket*>(session.Socket());
    return ssl && ssl->isEncrypted();
}

// Runs its tests once for each set-up listed below. The server comes from ServerFor and is shared
// by tests with the same set-up, so the fixture only borrows the pointer.
class SecureProsodyTest : public testing::TestWithParam<ServerSetup> {
  protected:
    void SetUp() override {
        std::string error;
        server_ = ServerFor(GetParam(), error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use server_
        // without checking it.
        ASSERT_TRUE(server_) << "Prosody did not start: " << error;
    }
    ProsodyServer* server_ = nullptr;
};

TEST_P(SecureProsodyTest, TwoSessionsSignInAndExchangeARequest) {
    // Seven bytes that are not readable text, which is why they travel as base64. None of them is
    // zero, so the string built from the literal holds all seven.
    const std::string packet = "\x05\x01\x02\x03\x04\x05\x04";
    Peer server(*server_, kPassword, "Serwer/h/ttyUSB0/C000");
    server.onChat = [&](const QString& from, const QString& body) {
        if (body != "at+state?") return;
        server.session.Engine().SendMessageStanza(
            from.toStdString(), "",
            Base64Encode(reinterpret_cast<const unsigned char*>(packet.data()), packet.size()),
            "chat");
    };
    ASSERT_TRUE(server.WaitReady()) << server_->Log();
    // The resource carries the set-up's name, and the check of the bound JID below expects it back
    // unchanged.
    Peer client(*server_, kPassword, "Klient/h/" + std::string(SetupName(GetParam())));
    ASSERT_TRUE(client.WaitReady()) << server_->Log();

    // Goes over pointers, so both sessions themselves are checked: each end has its own connection
    // to the server and its own encryption.
    for (Peer* p : {&server, &client}) {
        EXPECT_TRUE(Encrypted(p->session));
        EXPECT_TRUE(p->errors.empty());
        // The legacy request only where the server has no SASL.
        EXPECT_EQ(p->session.Engine().idCounters["auth"],
                  GetParam() == ServerSetup::LegacyOnly ? 1u : 0u);
    }
    // The bound JID (the server keeps the resource asked for).
    EXPECT_EQ(client.Jid(), "tarvel@localhost/Klient/h/" + std::string(SetupName(GetParam())));
    ASSERT_TRUE(WaitUntil([&] {
        return client.PresenceAt(server.Jid(), "Szczęść Boże").has_value();
    })) << "the client sees the server copy's presence";

    std::optional<std::pair<XMPP::RequestResult, std::string>> outcome;
    ASSERT_TRUE(client.session.Request(
        server.Jid(), "at+state?",
        [&](XMPP::RequestResult r, const std::string& reply) { outcome.emplace(r, reply); }));
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); })) << server_->Log();
    EXPECT_EQ(outcome->first, XMPP::RequestResult::Answered);
    // The payload is decoded before the comparison, so the test covers the whole way there and
    // back, not just the base64 text.
    EXPECT_EQ(Base64Decode(outcome->second), packet);
}

TEST_P(SecureProsodyTest, WrongPasswordIsRefused) {
    Peer a(*server_, "wrong", "Klient/h/wrong");
    ASSERT_TRUE(a.WaitFor("signInRefused")) << server_->Log();
    EXPECT_FALSE(a.session.SignedIn());
    EXPECT_EQ(a.Count("signedIn"), 0);
    // A wrong password over a working encrypted link is not a socket error; a certificate problem
    // would show up here.
    EXPECT_TRUE(a.errors.empty());
    // The old request has no SASL failure to report, so the kind is checked only where the server
    // offers SASL.
    if (GetParam() != ServerSetup::LegacyOnly) {
        EXPECT_EQ(a.session.LastSignInFailure(), sasl::FailureKind::NotAuthorized);
    }
}

// Two tests with three set-ups give six runs. PlainLegacy is left out because these tests require
// an encrypted socket.
INSTANTIATE_TEST_SUITE_P(Setups, SecureProsodyTest,
                         testing::Values(ServerSetup::StartTls, ServerSetup::DirectTls,
                                         ServerSetup::LegacyOnly),
                         [](const testing::TestParamInfo<ServerSetup>& info) {
                             return std::string(SetupName(info.param));
                         });

TEST(Certificates, AServerThatDoesNotVerifyGetsNothing) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/wiatrownik-stray-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string strayDir = pattern;
    std::string error;
    // Another certificate for the same name: not the server's.
    ASSERT_TRUE(ProsodyServer::MakeCertificate(strayDir, "stray", "localhost", error)) << error;
    const std::string stray = strayDir + "/stray.crt";
    // Only its length is used, to work out how many bytes may leave before the handshake. A change
    // to the header the engine sends, even of one blank, has to be made here too.
    const std::string opening =
        "<?xml version='1.0'  encoding='UTF-8'?><stream:stream xmlns=\"jabber:client\" "
        "to=\"localhost\" version=\"1.0\" xmlns:stream=\"http://etherx.jabber.org/streams\" "
        "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\">";
    const std::string startTls = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";

    struct Case {
        const char* name;
        ServerSetup setup;
        // Turns a working account into the one for this row. The lambdas refer to locals of the
        // test, which outlive the table.
        std::function<void(XmppAccount&)> change;
        std::size_t sent;  // bytes written before the handshake
    } cases[] = {
        {"system trust only", ServerSetup::DirectTls, [](XmppAccount& a) { a.caFile.clear(); }, 0},
        {"another certificate", ServerSetup::DirectTls, [&](XmppAccount& a) { a.caFile = stray; },
         0},
        {"a CA file that is missing", ServerSetup::DirectTls,
         [&](XmppAccount& a) { a.caFile = strayDir + "/none.crt"; }, 0},
        {"STARTTLS, another certificate", ServerSetup::StartTls,
         [&](XmppAccount& a) { a.caFile = stray; }, opening.size() + startTls.size()},
    };
    for (const Case& k : cases) {
        ProsodyServer* server = ServerFor(k.setup, error);
        ASSERT_TRUE(server) << error;
        XmppAccount account = AccountFor(*server, kPassword, "Klient/h/cert");
        // Has to happen before the Peer is built, as its constructor copies the account and
        // connects.
        k.change(account);
        Peer a(account);
        ASSERT_TRUE(a.WaitFor("socketError")) << k.name;
        ASSERT_EQ(a.errors.size(), 1u) << k.name;
        EXPECT_EQ(a.errors[0], XmppSession::SocketErrorKind::Certificate) << k.name;
        for (const Seen& seen : a.seen) {
            if (seen.name == "socketError") {
                // The text shown to the user must name the setting that decides which certificates
                // are accepted.
                EXPECT_TRUE(seen.args[0].contains("CAFile")) << k.name;
            }
        }
        // Nothing comes later either: no sign-in of any kind.
        EXPECT_FALSE(
            WaitUntil([&] { return a.Count("signedIn") + a.Count("signInRefused") > 0; }, 300))
            << k.name;
        // For direct TLS not one byte may be sent by the session; for STARTTLS just the stream
        // header and the request to encrypt. A larger count would mean that something, possibly
        // the sign-in, went out to a server that had not been verified.
        EXPECT_EQ(a.session.BytesSent(), k.sent) << k.name;
    }
    std::filesystem::remove_all(strayDir);
}

// SRV answers given by the test, each after a turn of the event loop.
class CannedLookup : public srv::SrvLookup {
  public:
    void lookup(const std::string& name, Done done) override {
        asked.push_back(name);
        Answer answer;
        // A name without a prepared entry gets an answer with no records, the same as an entry
        // with an empty list.
        if (auto it = answers.find(name); it != answers.end()) answer.records = it->second;
        // The answer is captured by value because the local one is gone when the timer fires.
        // Answering later also means that `done` never runs inside the call to lookup.
        QTimer::singleShot(0, [done, answer] { done(answer); });
    }
    std::map<std::string, std::vector<srv::SrvRecord>> answers;
    // The names in the order they were asked; the test compares how many there were.
    std::vector<std::string> asked;
};

TEST(Srv, TheSessionTriesTheLocatedTargetsInOrder) {
    std::string error;
    ProsodyServer* plain = ServerFor(ServerSetup::PlainLegacy, error);
    ASSERT_TRUE(plain) << error;
    ProsodyServer* direct = ServerFor(ServerSetup::DirectTls, error);
    ASSERT_TRUE(direct) << error;
    // A port nobody listens on: refused at once.
    QTcpServer probe;
    // Listening for a moment makes the system choose a free port; once closed, nobody listens
    // there and a connection is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const auto closed = probe.serverPort();
    probe.close();
    const auto plainPort = static_cast<std::uint16_t>(plain->port());
    const auto directPort = static_cast<std::uint16_t>(direct->port());

    // The records of both lists are tried in one order, lowest priority number first. In the first
    // row 0 comes before 10 although it is listed second; in the second the refused STARTTLS
    // record with 0 comes before the direct TLS one with 5.
    struct Case {
        const char* name;
        const ProsodyServer* server;
        std::vector<srv::SrvRecord> directTls, startTls;
        std::vector<srv::ConnectTarget> attempts;
        std::size_t lookups;  // without TLS the direct-TLS name is not asked
    } cases[] = {
        {"plain: the lower priority after a refused one",
         plain,
         {},
         {{"127.0.0.1", plainPort, 10, 0}, {"127.0.0.1", closed, 0, 0}},
         {{"127.0.0.1", closed, false}, {"127.0.0.1", plainPort, false}},
         1},
        {"direct TLS record first",
         direct,
         {{"127.0.0.1", directPort, 5, 0}},
         {{"127.0.0.1", closed, 0, 0}},
         {{"127.0.0.1", closed, false}, {"127.0.0.1", directPort, true}},
         2},
    };
    for (const Case& k : cases) {
        XmppAccount account = AccountFor(*k.server, kPassword, "Klient/h/srv");
        // With no fixed port the session has to find its targets through the SRV records. The
        // names asked for are built from the domain, localhost, and not from the server address.
        account.port = 0;
        account.server = "127.0.0.1";
        account.domain = "localhost";
        CannedLookup lookup;
        // The answers are filled in before the Peer exists, because its constructor already starts
        // the connection.
        lookup.answers["_xmpps-client._tcp.localhost"] = k.directTls;
        lookup.answers["_xmpp-client._tcp.localhost"] = k.startTls;
        Peer a(account, &lookup);
        ASSERT_TRUE(a.WaitFor("signedIn")) << k.name << k.server->Log();
        EXPECT_EQ(a.attempts, k.attempts) << k.name;
        // A refused target is not reported as an error as long as a later one succeeds.
        EXPECT_TRUE(a.errors.empty()) << k.name;
        EXPECT_EQ(lookup.asked.size(), k.lookups) << k.name;
    }
}

}  // namespace
