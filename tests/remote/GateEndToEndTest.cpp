// The serving copy's station line with real parts: a private Prosody on
// loopback, the station simulator on a pseudo-terminal, the real program
// serving (--headless --connect serial --serve) and bare client sessions
// in this process. An adapter pulled out while serving comes back by
// itself; with HC-12 the resource names the module's channel; relayed
// names that could harm the line never reach it; clients that take turns
// are attached once each; a client asking for the state is answered
// beside clients that flood the line with relays the station ignores.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientPacket.h"
#include "Exchange.h"
#include "ProgramCopies.h"
#include "ProsodyAccount.h"
#include "ProsodySuite.h"
#include "StationSim.h"
#include "WaitUntil.h"
#include "XmppSession.h"

namespace {

constexpr int kBoundMs = 30000;  // generous: sanitizer builds start slowly
const char* kUser = "tarvel";
const char* kPassword = "brama";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// GET /api/current of the copy's page on loopback `port`.
QJsonObject Current(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write("GET /api/current HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray bytes;
    WaitUntil(
        [&] {
            bytes += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        kBoundMs);
    bytes += socket.readAll();
    return QJsonDocument::fromJson(bytes.mid(bytes.indexOf("\r\n\r\n") + 4)).object();
}

// The number of entries with a value, and of those without.
std::pair<int, int> Valued(const QJsonObject& current) {
    std::pair<int, int> n;
    for (const QJsonValue& page : current["pages"].toArray())
        for (const QJsonValue& e : page["entries"].toArray())
            ++(e["value"].isDouble() ? n.first : n.second);
    return n;
}

// A client of the account in this process.
struct Client {
    Client(const ProsodyServer& server, const std::string& resource) {
        session.ConnectToServer(ProsodyAccount(server, kUser, kPassword, resource));
    }
    // Asks `body` of `to`; the answer, or nothing when none came in time.
    std::optional<std::string> ask(const std::string& to, const std::string& body,
                                   int timeoutMs = 1500) {
        session.Engine().SetRequestTimeout(timeoutMs);
        std::optional<XMPP::RequestResult> result;
        std::string reply;
        session.Request(to, body, [&](XMPP::RequestResult r, const std::string& text) {
            result = r;
            reply = text;
        });
        WaitUntil([&] { return result.has_value(); }, timeoutMs + kBoundMs);
        if (result != XMPP::RequestResult::Answered) return std::nullopt;
        return reply;
    }
    bool stateAnswered(const std::string& to, int timeoutMs = 1500) {
        const auto reply = ask(to, "at+state?", timeoutMs);
        return reply && remote::CheckClientPacket(*reply).has_value();
    }
    SystemClock clock;
    XmppSession session{clock};
};

class GateEndToEnd : public ProsodySuite<GateEndToEnd> {
  protected:
    static void SetUpTestSuite() { StartProsody({{kUser, kPassword}}); }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    // The serving copy in a working directory of its own, signed in; its
    // full JID in serverJid_.
    void Serve(const std::string& port, const std::string& extra) {
        copies::WriteAccount(dir_.path(), *server_, kUser, kPassword, configHome_.path(), extra);
        copy_ = std::make_unique<copies::ServerCopy>(QStringLiteral(WIATROWNIK_BINARY), dir_.path(),
                                                     configHome_.path(), port);
        const std::string signedIn = "signed in to XMPP as ";
        ASSERT_TRUE(WaitUntil([&] { return Has(copy_->journal(), signedIn); }, kBoundMs))
            << copy_->journal();
        const std::string& j = copy_->journal();
        const auto at = j.find(signedIn) + signedIn.size();
        serverJid_ = j.substr(at, j.find('\n', at) - at);
    }

    QTemporaryDir dir_, configHome_;
    std::unique_ptr<copies::ServerCopy> copy_;
    std::string serverJid_;
};

}  // namespace

// The serving copy does not poll: the readings its web page shows come
// from the exchanges on the line, whoever asked. Right after a client's
// query they are that query's.
TEST_F(GateEndToEnd, TheWebPageAfterAClientsQueryHasTheStationsValues) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps",
                          QDir(dir_.path()).filePath(QStringLiteral("maps")).toStdString(),
                          std::filesystem::copy_options::recursive);
    Serve(sim.path(), "[History]\nEnabled=0\n[Web]\nListen=127.0.0.1:0\n");
    static const QRegularExpression at(
        QStringLiteral("web page at http://127\\.0\\.0\\.1:(\\d+)/"));
    quint16 port = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QRegularExpressionMatch m = at.match(QString::fromStdString(copy_->journal()));
            if (m.hasMatch()) port = static_cast<quint16>(m.captured(1).toUInt());
            return port != 0;
        },
        kBoundMs))
        << copy_->journal();
    Client client(*server_, "Klient/e2e/1");
    ASSERT_TRUE(WaitUntil([&] { return client.session.SignedIn(); }, kBoundMs));

    ASSERT_TRUE(client.stateAnswered(serverJid_)) << copy_->journal();
    const QJsonObject fresh = Current(port);
    EXPECT_EQ(fresh["link"].toString(), QStringLiteral("ok"));
    // The example maps' five entries (the simulator's packet holds them all)
    // and the dew point and feels-like derived from them; the pressure's
    // tendency waits for three hours.
    EXPECT_EQ(Valued(fresh), std::make_pair(7, 1)) << QJsonDocument(fresh).toJson().toStdString();
}

TEST_F(GateEndToEnd, AnAdapterPulledOutWhileServingComesBackByItself) {
    const std::string link = QDir(dir_.path()).filePath(QStringLiteral("stacja")).toStdString();
    const QStringList simOptions{QStringLiteral("--link"), QString::fromStdString(link)};
    auto sim = std::make_unique<StationSim>(simOptions);
    ASSERT_FALSE(sim->path().empty());
    Serve(link, "[Main]\nReconnectSeconds=1\n[History]\nEnabled=0\n");
    Client client(*server_, "Klient/e2e/1");
    ASSERT_TRUE(WaitUntil([&] { return client.session.SignedIn(); }, kBoundMs));
    ASSERT_TRUE(client.stateAnswered(serverJid_)) << copy_->journal();

    sim.reset();  // the adapter is pulled out
    // The next query meets the fault; the copy says so once.
    EXPECT_FALSE(client.stateAnswered(serverJid_, 500));
    ASSERT_TRUE(WaitUntil([&] { return Has(copy_->journal(), "serial port " + link + " failed"); },
                          kBoundMs))
        << copy_->journal();

    sim = std::make_unique<StationSim>(simOptions);  // plugged in again
    ASSERT_FALSE(sim->path().empty());
    QElapsedTimer back;
    back.start();
    bool answered = false;
    while (!answered && back.elapsed() < kBoundMs) answered = client.stateAnswered(serverJid_, 300);
    ASSERT_TRUE(answered) << copy_->journal();
    // Within ReconnectSeconds + 1 s of the port being back.
    EXPECT_LE(back.elapsed(), 1000 + 1000) << copy_->journal();
    // The journal comes through a pipe of its own and may trail the answer.
    ASSERT_TRUE(WaitUntil([&] { return Has(copy_->journal(), "open again after "); }, kBoundMs))
        << copy_->journal();
    EXPECT_EQ(Count(copy_->journal(), " failed: "), 1u) << copy_->journal();
    EXPECT_EQ(Count(copy_->journal(), "open again after "), 1u) << copy_->journal();
    // Served on the same session: no new sign-in.
    EXPECT_EQ(Count(copy_->journal(), "signed in to XMPP as "), 1u) << copy_->journal();
}

TEST_F(GateEndToEnd, WithHc12TheResourceNamesTheModulesChannel) {
    StationSim sim({QStringLiteral("--channel"), QStringLiteral("7")});
    ASSERT_FALSE(sim.path().empty());
    Serve(sim.path(), "[Main]\nHC12=1\n[History]\nEnabled=0\n");
    EXPECT_EQ(serverJid_.substr(serverJid_.size() - 5), "/C007") << serverJid_;
    const std::string& j = copy_->journal();
    EXPECT_LT(j.find("radio channel read: C007"), j.find("signed in to XMPP as ")) << j;
    EXPECT_FALSE(Has(j, "/C000")) << j;
}

TEST_F(GateEndToEnd, OnlyAPlainRelayedNameReachesTheStation) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    Serve(sim.path(), "[History]\nEnabled=0\n");
    Client client(*server_, "Klient/e2e/2");
    ASSERT_TRUE(WaitUntil([&] { return client.session.SignedIn(); }, kBoundMs));
    sim.drain();
    const std::string refused[] = {
        "at+" + std::string(65, 'a'), "at+AT+C007\r", "at+AT+C007\n", "at+hcaton", "at+HCATOFF",
    };
    for (const auto& body : refused)
        EXPECT_FALSE(client.ask(serverJid_, body, 700)) << "no reply: " << body;
    const auto plain = client.ask(serverJid_, "at+itworks?");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(Has(*plain, "OK")) << *plain;

    std::vector<std::string> commands;
    for (const std::string& line : sim.drain())
        if (line.rfind("command ", 0) == 0) commands.push_back(Unhex(line.substr(8)));
    EXPECT_EQ(commands, std::vector<std::string>{"itworks"});
    // The refusals are journalled; repeats of one sender wait for their line.
    EXPECT_TRUE(Has(copy_->journal(), "relay refused, not a station command: " +
                                          client.session.OwnJid() + " (at+aaaa"))
        << copy_->journal();
    EXPECT_EQ(Count(copy_->journal(), "relay refused"), 1u) << copy_->journal();
}

TEST_F(GateEndToEnd, TwoClientsTakingTurnsForTwentySecondsAttachOnceEach) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    Serve(sim.path(), "[History]\nEnabled=0\n");
    Client a(*server_, "Klient/e2e/a");
    Client b(*server_, "Klient/e2e/b");
    ASSERT_TRUE(WaitUntil([&] { return a.session.SignedIn() && b.session.SignedIn(); }, kBoundMs));
    QElapsedTimer run;
    run.start();
    int answers = 0;
    for (int turn = 0; run.elapsed() < 20000; ++turn) {
        answers += (turn % 2 ? b : a).stateAnswered(serverJid_);
        RunEventsFor(400);
    }
    EXPECT_GE(answers, 20);
    const std::string& j = copy_->journal();
    EXPECT_EQ(Count(j, "client attached: "), 2u) << j;
    EXPECT_TRUE(Has(j, "client attached: " + a.session.OwnJid())) << j;
    EXPECT_TRUE(Has(j, "client attached: " + b.session.OwnJid())) << j;
    EXPECT_EQ(Count(j, "client detached: "), 0u) << j;
}

// Twenty clients each send a relay the station never answers twice a
// second; one more asks for the state once a second. Each relay holds the
// line for its whole first-byte wait, yet the state query goes next: it is
// answered within the rest of one relay and two state exchanges, plus the
// XMPP delivery (allowed generously here, for slow builds).
TEST_F(GateEndToEnd, AStateQueryIsAnsweredBesideClientsFloodingTheLineWithRelays) {
    StationSim sim({QStringLiteral("--ignore"), QStringLiteral("X1")});
    ASSERT_FALSE(sim.path().empty());
    Serve(sim.path(), "[History]\nEnabled=0\n");
    constexpr int kFlooders = 20;
    std::vector<std::unique_ptr<Client>> flooders;
    for (int i = 0; i < kFlooders; ++i)
        flooders.push_back(
            std::make_unique<Client>(*server_, "Klient/e2e/zalew" + std::to_string(i)));
    Client honest(*server_, "Klient/e2e/uczciwy");
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& f : flooders)
                if (!f->session.SignedIn()) return false;
            return honest.session.SignedIn();
        },
        kBoundMs));

    // One relay every 25 ms, the flooders in turn: two a second each.
    int sent = 0;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        auto& f = *flooders[static_cast<std::size_t>(sent++ % kFlooders)];
        f.session.Engine().SendMessageStanza(serverJid_, "", "at+X1", "chat");
    });
    flood.start(25);
    // The flood has filled the line's queue once a flooder is turned away.
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(copy_->journal(), "command dropped, too many waiting: "); }, kBoundMs))
        << copy_->journal();

    constexpr int kExchangeMs = 50;    // a state exchange at 9600 baud, about 22 ms
    constexpr int kDeliveryMs = 1000;  // both ways through Prosody, a slow build allowed
    const int boundMs = station::kRelayFirstByteWaitMs + 2 * kExchangeMs + kDeliveryMs;
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer asked;
        asked.start();
        answered += honest.stateAnswered(serverJid_, boundMs);
        if (asked.elapsed() < 1000) RunEventsFor(static_cast<int>(1000 - asked.elapsed()));
    }
    flood.stop();
    EXPECT_GE(answered, 19) << copy_->journal();
    // The flooders' relays beyond the bounds are folded into the journal.
    EXPECT_TRUE(Has(copy_->journal(), "command dropped, too many waiting: " +
                                          flooders[0]->session.OwnJid() + " (at+X1)"))
        << copy_->journal();
}
