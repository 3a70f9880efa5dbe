// The whole remote path with real parts: a private Prosody on loopback, the
// station simulator on a pseudo-terminal, a server copy that is the real
// program in a working directory of its own (--headless --connect serial
// --serve), and a client copy in this process (offscreen), set up as
// --connect xmpp --remote auto sets it up. A third session of the account
// watches the server's presences; a session of another account plays a
// sender that may not command the station.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "ClientPacket.h"
#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "GaugePaint.h"
#include "Gauges.h"
#include "IniFile.h"
#include "LinkModel.h"
#include "ProgramCopies.h"
#include "ProsodyServer.h"
#include "ProsodySuite.h"
#include "Readings.h"
#include "StationSim.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "Unit3.h"
#include "WaitUntil.h"

namespace {

constexpr int kBoundMs = 30000;  // generous: sanitizer builds start slowly
const char* kUser = "tarvel";
const char* kPassword = "wiatr&<deszcz>";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A copy's working directory: the account on the private server, its
// password protected under the key of `configHome`, and a copy of the
// example data maps.
void PrepareWorkDir(const QString& dir, const ProsodyServer& server, const std::string& password,
                    const QString& configHome, const std::string& extra = {}, bool tls = true) {
    copies::WriteAccount(dir, server, kUser, password, configHome, extra, tls);
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", QDir(dir).filePath("maps").toStdString(),
                          std::filesystem::copy_options::recursive);
}

// The server copy: the real program as a process, serving the station.
class ServerCopy : public copies::ServerCopy {
  public:
    ServerCopy(const QString& dir, const QString& configHome, const std::string& port)
        : copies::ServerCopy(QStringLiteral(WIATROWNIK_BINARY), dir, configHome, port) {}
};

// A bare session of an account, recording the presences and chat it gets.
class Watcher {
  public:
    Watcher(const ProsodyServer& server, const std::string& user, const std::string& password,
            const std::string& resource) {
        QObject::connect(
            &session, &XmppSession::presence,
            [this](const QString& from, const QString& type, const QString&, const QString&) {
                presences.push_back({from.toStdString(), type.toStdString()});
            });
        QObject::connect(
            &session, &XmppSession::chatMessage,
            [this](const QString& from, const QString&) { chats.push_back(from.toStdString()); });
        XmppAccount account;
        account.server = "localhost";
        account.port = static_cast<quint16>(server.port());
        account.user = user;
        account.password = password;
        account.resource = resource;
        account.caFile = server.certificateFile();
        session.ConnectToServer(account);
    }
    int PresencesFrom(const std::string& jid) const {
        int n = 0;
        for (const auto& [from, type] : presences) n += from == jid && type.empty();
        return n;
    }

    SystemClock clock;
    XmppSession session{clock};
    std::vector<std::pair<std::string, std::string>> presences;
    std::vector<std::string> chats;
};

class RemoteEndToEnd : public ProsodySuite<RemoteEndToEnd> {
  protected:
    // Direct TLS, its certificate made by the fixture and trusted by file.
    static void SetUpTestSuite() {
        StartProsody({{kUser, kPassword}, {"obcy", "inne"}}, ProsodyServer::Setup::DirectTls);
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
};

// The server row the client's roster window lists, if any.
std::optional<roster::RosterRow> ServerRow(TForm1& client, const std::string& portPiece) {
    for (const roster::RosterRow& row : client.service().roster().rows())
        if (row.resource.rfind("Serwer/", 0) == 0 && Has(row.resource, "/" + portPiece + "/C000"))
            return row;
    return std::nullopt;
}

}  // namespace

TEST_F(RemoteEndToEnd, ClientPollsTheStationThroughTheServerCopy) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    const std::string portPiece = std::filesystem::path(sim.path()).filename().string();

    QTemporaryDir serverDir, configHome;
    // No history: the server's own once-a-minute queries stay off the line.
    PrepareWorkDir(serverDir.path(), *server_, kPassword, configHome.path(),
                   "[History]\nEnabled=0\n");
    ServerCopy serverCopy(serverDir.path(), configHome.path(), sim.path());

    Watcher watcher(*server_, kUser, kPassword, "Obserwator");
    ASSERT_TRUE(WaitUntil([&] { return watcher.session.SignedIn(); }, kBoundMs));
    ASSERT_TRUE(WaitUntil([&] { return Has(serverCopy.journal(), "signed in to XMPP as tarvel@"); },
                          kBoundMs));
    std::string serverJid;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& [from, type] : watcher.presences)
                if (Has(from, "/Serwer/") && Has(from, "/" + portPiece + "/C000")) serverJid = from;
            return !serverJid.empty();
        },
        kBoundMs));
    ASSERT_TRUE(serverCopy.running()) << serverCopy.journal();

    // A sender of another account: no reply, no serial traffic.
    {
        Watcher stranger(*server_, "obcy", "inne", "x");
        ASSERT_TRUE(WaitUntil([&] { return stranger.session.SignedIn(); }, kBoundMs));
        sim.drain();
        std::optional<XMPP::RequestResult> result;
        stranger.session.Request(serverJid, "at+state?",
                                 [&](XMPP::RequestResult r, const std::string&) { result = r; });
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Has(serverCopy.journal(),
                           "command refused from a sender not allowed: obcy@");
            },
            kBoundMs));
        ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, kBoundMs));
        EXPECT_EQ(*result, XMPP::RequestResult::NoAnswer);
        for (const std::string& line : sim.drain()) EXPECT_FALSE(Has(line, "command")) << line;
    }

    // The client copy, as --connect xmpp --remote auto starts it.
    TempWorkDir clientDir;
    PrepareWorkDir(QString::fromStdString(clientDir.path()), *server_, kPassword,
                   configHome.path());
    ProgramObjects program;
    FakeComPort noPort;
    FakeDialogs dialogs;
    TForm1 client(program, noPort, dialogs);
    client.FormActivate();
    client.service().setRemoteChoice("auto");
    client.XMPPMode->trigger();
    ASSERT_TRUE(WaitUntil([&] { return ServerRow(client, portPiece).has_value(); }, kBoundMs))
        << serverCopy.journal() << [&] {
               std::string rows;
               for (const auto& r : client.service().roster().rows()) rows += r.fullJid() + "; ";
               return rows + " first: " +
                      (client.service().roster().firstServer()
                           ? client.service().roster().firstServer()->fullJid()
                           : "-");
           }();
    ASSERT_TRUE(WaitUntil([&] { return client.PlRemoteJID->caption().toStdString() == serverJid; },
                          kBoundMs))
        << client.PlRemoteJID->caption().toStdString();
    EXPECT_TRUE(client.Timer1->isActive());
    EXPECT_EQ(client.Timer1->interval(), 1000);
    const std::string clientJid = program.Session().OwnJid();

    // Every answer the client gets, with the colour of its receiving light.
    std::vector<QColor> lights;
    int missed = 0;
    QObject::connect(&client.model(), &station::LinkModel::polled, [&](station::PollOutcome o) {
        if (o == station::PollOutcome::Reply) lights.push_back(client.PlServer->color());
        if (o != station::PollOutcome::Reply) ++missed;
    });
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(serverCopy.journal(), "client attached: " + clientJid); }, kBoundMs))
        << serverCopy.journal();
    ASSERT_TRUE(WaitUntil([&] { return lights.size() >= 1; }, kBoundMs));
    const int attached = watcher.PresencesFrom(serverJid);
    std::vector<std::string> packets;  // the simulator's state answers meanwhile
    const std::size_t firstLight = lights.size();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (std::string& line : sim.drain(0))
                if (line.rfind("state ", 0) == 0) packets.push_back(line.substr(6));
            return lights.size() >= firstLight + 3;
        },
        kBoundMs));
    // No presence from the server while its client polls, three answers long.
    EXPECT_EQ(watcher.PresencesFrom(serverJid), attached);
    EXPECT_EQ(client.PlServer->caption(), QStringLiteral("Odbiór danych..."));
    EXPECT_NE(std::find(lights.begin(), lights.end(), vcl::clLime), lights.end());
    EXPECT_NE(std::find(lights.begin(), lights.end(), vcl::clBtnFace()), lights.end());
    for (std::size_t i = 1; i < lights.size(); ++i)
        EXPECT_NE(lights[i], lights[i - 1]) << "the light changes with every answer";

    // The gauges show what the simulator sent: the readings of its last
    // packet, the temperature on its gauge as formatted.
    ASSERT_FALSE(packets.empty());
    const std::vector<std::uint8_t> last = FromHex(packets.back());
    ASSERT_GE(last.size(), 2u);
    Readings expected{};
    DecodeState(client.service().pageModel().maps(), last.data() + 1, last[0], expected);
    EXPECT_EQ(client.model().readings(), expected);
    const Gauge& temp = client.monitors[0].gauges[0];
    ASSERT_NE(temp.valueLabel, nullptr);
    ASSERT_TRUE(expected[0][0].present);
    EXPECT_EQ(temp.valueLabel->text().toStdString(), FormatValue(expected[0][0].value));

    // The client signs off: the server detaches it and announces itself
    // again.
    client.DisconnectClick();
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(serverCopy.journal(), "client detached: " + clientJid); }, kBoundMs))
        << serverCopy.journal();
    ASSERT_TRUE(WaitUntil([&] { return watcher.PresencesFrom(serverJid) > attached; }, kBoundMs));

    // Back again; then the server copy stops: the client forgets it and,
    // after the failed polls, empties its gauges.
    client.XMPPMode->trigger();
    ASSERT_TRUE(WaitUntil([&] { return client.PlRemoteJID->caption().toStdString() == serverJid; },
                          kBoundMs));
    const std::size_t before = lights.size();
    ASSERT_TRUE(WaitUntil([&] { return lights.size() > before; }, kBoundMs));
    ASSERT_TRUE(temp.valueLabel->text().size() > 0);
    serverCopy.Stop();
    ASSERT_TRUE(WaitUntil([&] { return client.PlRemoteJID->caption().isEmpty(); }, kBoundMs));
    missed = 0;
    ASSERT_TRUE(WaitUntil([&] { return missed >= 4; }, kBoundMs));
    EXPECT_EQ(client.model().readings(), Readings{}) << "every gauge emptied";
    EXPECT_TRUE(temp.valueLabel->text().trimmed().isEmpty())
        << temp.valueLabel->text().toStdString();
    EXPECT_TRUE(client.PlServer->caption().isEmpty());
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
}

TEST_F(RemoteEndToEnd, WrongPasswordNamesTheServer) {
    TempWorkDir clientDir;
    QTemporaryDir configHome;
    PrepareWorkDir(QString::fromStdString(clientDir.path()), *server_, "nie to hasło",
                   configHome.path());
    ProgramObjects program;
    FakeComPort noPort;
    FakeDialogs dialogs;
    TForm1 client(program, noPort, dialogs);
    client.XMPPMode->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, kBoundMs));
    EXPECT_EQ(dialogs.boxes[0].caption, "Błąd XMPP");
    EXPECT_EQ(dialogs.boxes[0].text, "Błąd autoryzacji na serwerze: localhost");
    EXPECT_EQ(client.PlXMPP->caption(), QStringLiteral("Rozłączony"));
}

TEST_F(RemoteEndToEnd, CertificateThatDoesNotVerifyIsReportedAndNothingIsSent) {
    TempWorkDir clientDir;
    QTemporaryDir configHome, other;
    std::string error;
    ASSERT_TRUE(
        ProsodyServer::MakeCertificate(other.path().toStdString(), "other", "localhost", error))
        << error;
    PrepareWorkDir(QString::fromStdString(clientDir.path()), *server_, kPassword,
                   configHome.path());
    // Trust a certificate that is not the server's.
    IniFile(kConfigFile)
        .writeString("Account", "CAFile", other.filePath("other.crt").toStdString());
    ProgramObjects program;
    FakeComPort noPort;
    FakeDialogs dialogs;
    TForm1 client(program, noPort, dialogs);
    client.XMPPMode->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, kBoundMs));
    EXPECT_EQ(dialogs.boxes[0].caption, "Błąd XMPP");
    EXPECT_TRUE(Has(dialogs.boxes[0].text, "certyfikatu")) << dialogs.boxes[0].text;
    EXPECT_TRUE(Has(dialogs.boxes[0].text, "CAFile")) << dialogs.boxes[0].text;
    EXPECT_FALSE(program.Session().SignedIn());
    EXPECT_EQ(client.PlXMPP->caption(), QStringLiteral("Rozłączony"));
}

// Every way of signing in that a server may offer: SASL after STARTTLS (TLS=0
// still takes STARTTLS when it is offered, on a port of any number), SASL
// over direct TLS, and the old sign-in behind STARTTLS on a server without
// SASL. In each a server copy and a client copy reach the station.
struct SignInWay {
    const char* name;
    ProsodyServer::Setup setup;
    bool tls;
};

class SignInWays : public testing::TestWithParam<SignInWay> {
  protected:
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
};

TEST_P(SignInWays, ServerAndClientCopiesReachTheStation) {
    const SignInWay& way = GetParam();
    ProsodyServer server(way.setup);
    std::string error;
    ASSERT_TRUE(server.Register(kUser, kPassword, error) && server.Start(error)) << error;

    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    const std::string portPiece = std::filesystem::path(sim.path()).filename().string();
    QTemporaryDir serverDir, configHome;
    const std::string noHistory = "[History]\nEnabled=0\n";
    PrepareWorkDir(serverDir.path(), server, kPassword, configHome.path(), noHistory, way.tls);
    ServerCopy serverCopy(serverDir.path(), configHome.path(), sim.path());
    ASSERT_TRUE(WaitUntil([&] { return Has(serverCopy.journal(), "signed in to XMPP as tarvel@"); },
                          kBoundMs))
        << serverCopy.journal() << server.Log();

    TempWorkDir clientDir;
    PrepareWorkDir(QString::fromStdString(clientDir.path()), server, kPassword, configHome.path(),
                   {}, way.tls);
    ProgramObjects program;
    FakeComPort noPort;
    FakeDialogs dialogs;
    TForm1 client(program, noPort, dialogs);
    client.FormActivate();
    client.service().setRemoteChoice("auto");
    client.XMPPMode->trigger();
    ASSERT_TRUE(WaitUntil([&] { return ServerRow(client, portPiece).has_value(); }, kBoundMs))
        << serverCopy.journal();
    int replies = 0;
    QObject::connect(&client.model(), &station::LinkModel::polled, [&](station::PollOutcome o) {
        if (o == station::PollOutcome::Reply) ++replies;
    });
    ASSERT_TRUE(WaitUntil([&] { return replies >= 2; }, kBoundMs)) << serverCopy.journal();
    EXPECT_TRUE(client.monitors[0].gauges[0].valueLabel->text().size() > 0);
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    client.DisconnectClick();
    serverCopy.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SignInWays,
    testing::Values(SignInWay{"SaslAfterStartTls", ProsodyServer::Setup::StartTls, false},
                    SignInWay{"SaslOverDirectTls", ProsodyServer::Setup::DirectTls, true},
                    SignInWay{"LegacyBehindStartTls", ProsodyServer::Setup::LegacyOnly, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A serving copy left alone: the XMPP server goes away and comes back on its
// port; the copy signs in again by itself and serves again, and its journal
// has one line for the loss and one for the recovery.
TEST(UnattendedServer, SignsInAgainWhenTheXmppServerComesBack) {
    ProsodyServer server(ProsodyServer::Setup::DirectTls);
    std::string error;
    ASSERT_TRUE(server.Register(kUser, kPassword, error) && server.Start(error)) << error;
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    QTemporaryDir serverDir, configHome;
    PrepareWorkDir(serverDir.path(), server, kPassword, configHome.path(),
                   "[History]\nEnabled=0\n");
    ServerCopy serverCopy(serverDir.path(), configHome.path(), sim.path());
    const auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = serverCopy.journal().find(part); at != std::string::npos;
             at = serverCopy.journal().find(part, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return count("signed in to XMPP as tarvel@") == 1; }, kBoundMs))
        << serverCopy.journal();

    server.Halt();
    ASSERT_TRUE(WaitUntil([&] { return count("XMPP connection to ") == 1; }, kBoundMs))
        << serverCopy.journal();
    ASSERT_TRUE(server.Resume(error)) << error;
    // The first try comes 5 s after the loss; a slow start may need the next.
    ASSERT_TRUE(WaitUntil([&] { return count("XMPP signed in to ") == 1; }, 60000))
        << serverCopy.journal();
    EXPECT_EQ(count("XMPP connection to "), 1u) << serverCopy.journal();

    // It serves again: a session of the account gets a state packet.
    Watcher asker(server, kUser, kPassword, "Pytajacy");
    std::string serverJid;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& [from, type] : asker.presences)
                if (Has(from, "/Serwer/")) serverJid = from;
            return !serverJid.empty();
        },
        kBoundMs));
    std::optional<std::string> packet;
    asker.session.Request(serverJid, "at+state?", [&](XMPP::RequestResult r, const std::string& b) {
        if (r == XMPP::RequestResult::Answered) packet = b;
    });
    ASSERT_TRUE(WaitUntil([&] { return packet.has_value(); }, kBoundMs)) << serverCopy.journal();
    EXPECT_TRUE(remote::CheckClientPacket(*packet).has_value()) << *packet;
    EXPECT_EQ(serverCopy.journal().find(kPassword), std::string::npos);
}
