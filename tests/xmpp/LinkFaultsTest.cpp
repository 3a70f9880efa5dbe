// The session on links that misbehave, on loopback: a peer that accepts the
// connection and never answers (the sign-in ends at its deadline and an
// unattended copy connects again), and a man in the middle in front of
// Prosody that strips STARTTLS and the SASL mechanisms from the features
// (the password never crosses the plain link unless the user allowed it).
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <cstring>
#include <memory>
#include <regex>
#include <vector>

#include "Base64.h"
#include "Clock.h"
#include "FakeClock.h"
#include "FakeTimers.h"
#include "JournalCapture.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "ProsodySuite.h"
#include "Reconnect.h"
#include "WaitUntil.h"
#include "XmppSession.h"

namespace {

const char* kUser = "tarvel";
// Holds no character that XML would escape, so a plain byte search finds it in what the client
// sent.
const char* kPassword = "s3cret-plain";

// Looks for a part of a line, so a caller need not know what else the journal puts on it.
bool JournalHas(const JournalCapture& journal, const std::string& part) {
    for (const std::string& line : journal.lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Accepts every connection, reads what comes and never says a word.
class SilentPeer {
  public:
    // Port 0 lets the system pick a free port, which port() gives from then on. The handlers hold
    // this, so the object has to stay where it was built.
    SilentPeer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time. The sockets are children of server_ and go away with it.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { heard += s->readAll(); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int connections = 0;
    QByteArray heard;

  private:
    QTcpServer server_;
};

TEST(LinkFaults, ASilentServerEndsTheSignInAtItsDeadlineAndIsTriedAgain) {
    JournalCapture journal;
    SilentPeer peer;
    XmppAccount account;
    account.server = "127.0.0.1";
    account.domain = "localhost";
    account.port = peer.port();
    account.user = kUser;
    account.password = kPassword;
    // Without TLS the stream header goes out as plain text at once. This puts the stall at the
    // stream header step, which the journal line below names, and keeps what the peer heard
    // readable for the password check.
    account.tls = false;
    account.directTls = false;
    account.signInSeconds = 1;  // the session's own timers run for real
    SystemClock clock;
    // Gets no timers from the test, unlike the policy below: the sign-in deadline passes in real
    // time, while the wait before the next try passes only when the test moves it.
    XmppSession session(clock);
    FakeTimers backOff;  // the policy's wait is moved by hand
    XmppReconnect policy(session, backOff);
    std::vector<XmppSession::State> states;
    QObject::connect(&session, &XmppSession::stateChanged,
                     [&](XmppSession::State s) { states.push_back(s); });

    policy.Start(account);
    ASSERT_TRUE(WaitUntil([&] { return peer.connections == 1; }));
    EXPECT_EQ(session.state(), XmppSession::State::SigningIn);
    // The peer's port differs from run to run, so the expected line is put together here.
    const std::string line = "XMPP sign-in to 127.0.0.1:" + std::to_string(peer.port()) +
                             " stalled at the stream header step: not signed in within 1 s";
    // Ten seconds are room for a deadline of one; the wait ends as soon as the line is there.
    ASSERT_TRUE(WaitUntil([&] { return JournalHas(journal, line); }, 10000));
    EXPECT_EQ(session.state(), XmppSession::State::Offline);
    // The next try now hangs on the fake timers, so no second connection can come before Advance,
    // however slow the machine is.
    EXPECT_TRUE(policy.Waiting());
    EXPECT_FALSE(peer.heard.contains(kPassword));

    backOff.Advance(XmppReconnect::kFirstDelayMs);
    ASSERT_TRUE(WaitUntil([&] { return peer.connections == 2; }));
    EXPECT_EQ(session.state(), XmppSession::State::SigningIn);
    // The full list of changes shows that the session went offline once between the two tries and
    // passed through no other state.
    EXPECT_EQ(states, (std::vector<XmppSession::State>{XmppSession::State::SigningIn,
                                                       XmppSession::State::Offline,
                                                       XmppSession::State::SigningIn}));
    // The policy is stopped before the session it watches is cut, so the test ends with no further
    // try wanted.
    policy.Stop();
    session.Abort();
}

// Forwards a client's connection to the server and back, keeps every byte
// the client sent, and takes STARTTLS and the SASL mechanisms out of the
// server's features, putting `mechanisms` in their place.
class StrippingProxy {
  public:
    StrippingProxy(quint16 serverPort, std::string mechanisms)
        : serverPort_(serverPort), mechanisms_(std::move(mechanisms)) {
        listener_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = listener_.nextPendingConnection()) Relay(client);
        });
    }
    quint16 port() const { return listener_.serverPort(); }
    QByteArray capture;  // everything the client sent

  private:
    // Joins one client to its own connection to the server. The client's bytes are recorded and
    // passed on as they are; only the other direction is rewritten, through the buffer `down`,
    // which the handler keeps alive and which no other connection shares.
    void Relay(QTcpSocket* client) {
        // As a child of the client socket it is deleted together with it.
        auto* server = new QTcpSocket(client);
        auto down = std::make_shared<std::string>();
        QObject::connect(client, &QTcpSocket::readyRead, [this, client, server] {
            const QByteArray bytes = client->readAll();
            capture += bytes;
            server->write(bytes);
        });
        QObject::connect(server, &QTcpSocket::readyRead, [this, client, server, down] {
            *down += server->readAll().toStdString();
            // Each features element is held back until whole, then rewritten.
            for (;;) {
                // Each round deals with one features element. Without one, the buffer is passed on
                // and emptied; with a whole one, the text up to its end is sent rewritten and the
                // loop looks at what followed in the same read.
                const std::size_t open = down->find("<stream:features");
                if (open == std::string::npos) {
                    client->write(QByteArray::fromStdString(*down));
                    down->clear();
                    return;
                }
                const std::size_t close = down->find("</stream:features>", open);
                if (close == std::string::npos) {
                    // What stands before the unfinished element may go on now. The rest stays in
                    // the buffer, starts at position 0 on the next read, and is looked at again
                    // once more bytes have come.
                    client->write(QByteArray::fromStdString(down->substr(0, open)));
                    down->erase(0, open);
                    return;
                }
                const std::size_t end = close + std::strlen("</stream:features>");
                client->write(QByteArray::fromStdString(down->substr(0, open) +
                                                        Strip(down->substr(open, end - open))));
                down->erase(0, end);
            }
        });
        // Either side's end is passed to the other. disconnectFromHost sends what is still waiting
        // to be written before it closes.
        QObject::connect(client, &QTcpSocket::disconnected, server,
                         &QTcpSocket::disconnectFromHost);
        QObject::connect(server, &QTcpSocket::disconnected, client,
                         &QTcpSocket::disconnectFromHost);
        // Comes after the handlers are in place, so none of this connection's signals is missed.
        // Bytes the client sends early wait in the socket until the connection stands.
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
    }
    std::string Strip(const std::string& features) const {
        // The first alternative takes the self-closed form and cannot run past a ">"; the second
        // takes the form with content, up to the nearest closing tag. [\s\S] is used because "."
        // does not match a line break.
        static const std::regex starttls("<starttls[^>]*/>|<starttls[^>]*>[\\s\\S]*?</starttls>");
        static const std::regex mechanisms(
            "<mechanisms[^>]*/>|<mechanisms[^>]*>[\\s\\S]*?</mechanisms>");
        std::string out = std::regex_replace(features, starttls, "");
        out = std::regex_replace(out, mechanisms, "");
        // Relay hands over whole elements only, so the closing tag is there; insert would throw if
        // it were not. With an empty mechanisms_ the element simply stays without any.
        const std::size_t close = out.rfind("</stream:features>");
        return out.insert(close, mechanisms_);
    }

    QTcpServer listener_;
    quint16 serverPort_;
    std::string mechanisms_;
};

class StrippedLink : public ProsodySuite<StrippedLink> {
  protected:
    static void SetUpTestSuite() { StartProsody({{kUser, kPassword}}); }
};

TEST_F(StrippedLink, ThePasswordNeverCrossesAPlainLinkUnlessAllowed) {
    // The SASL PLAIN message: an empty authorization identity, a zero byte, the user, a zero byte,
    // the password. The length is 6 + 12 + 2 = 20 and is given explicitly because the text holds
    // zero bytes.
    const std::string plainMessage =
        Base64Encode(reinterpret_cast<const unsigned char*>(
                         (std::string(1, '\0') + kUser + std::string(1, '\0') + kPassword).data()),
                     std::strlen(kUser) + std::strlen(kPassword) + 2);
    const struct {
        const char* name;
        std::string mechanisms;  // what the proxy offers instead
        bool allowPlain;
        bool passwordSent;
    } cases[] = {
        {"nothing offered: the old request", "", false, false},
        {"PLAIN alone",
         "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
         "<mechanism>PLAIN</mechanism></mechanisms>",
         false, false},
        // The capture would show it: the user allowed the plain password.
        {"nothing offered, allowed", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalCapture journal;
        StrippingProxy proxy(static_cast<quint16>(server_->port()), c.mechanisms);
        XmppAccount account = ProsodyAccount(*server_, kUser, kPassword, "Klient/h/mitm");
        account.port = proxy.port();
        account.tls = false;  // TLS=0 and no AllowPlainPassword, unless the row says so
        account.allowPlainPassword = c.allowPlain;
        SystemClock clock;
        XmppSession session(clock);
        std::vector<XmppSession::SocketErrorKind> errors;
        QObject::connect(
            &session, &XmppSession::socketError,
            [&](XmppSession::SocketErrorKind kind, const QString&) { errors.push_back(kind); });
        session.ConnectToServer(account);
        // The password can cross in two shapes: as it is, in the old request, or inside the base64
        // of a PLAIN message, where a search for the password itself would find nothing.
        const auto sent = [&] {
            return proxy.capture.contains(kPassword) ||
                   proxy.capture.contains(QByteArray::fromStdString(plainMessage));
        };
        if (c.passwordSent) {
            EXPECT_TRUE(WaitUntil(sent)) << proxy.capture.toStdString();
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); })) << server_->Log();
            // Exactly one error of this kind is expected, so a connection lost for some other
            // reason does not pass for a refusal to sign in.
            EXPECT_EQ(errors, std::vector<XmppSession::SocketErrorKind>{
                                  XmppSession::SocketErrorKind::WeakSignIn});
            EXPECT_TRUE(JournalHas(journal, "the server offers no encryption;"));
            EXPECT_FALSE(sent()) << proxy.capture.toStdString();
            // Shows that the client really talked through the proxy; an empty capture would hold
            // no password either and prove nothing.
            EXPECT_TRUE(proxy.capture.contains("<stream:stream")) << "the proxy was passed";
        }
        // Ends this row's connection while its proxy still exists; the next row builds both anew.
        session.Abort();
    }
}

}  // namespace
