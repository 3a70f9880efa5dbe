// A client copy whose server copy goes away and comes back, with real
// parts: Prosody on loopback, the station simulator, the real program as
// the server copy (stopped and started again), and a client copy with its
// window in this process. The client shows "Łączenie..." while it signs
// in, says on the status strip and in the journal that the server is not
// answering, and picks the same server again once it is back, whether it
// was picked by hand in the roster window or named with --remote.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "JournalCapture.h"
#include "ProgramCopies.h"
#include "ProsodySuite.h"
#include "StationSim.h"
#include "StatusLine.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "Unit3.h"
#include "WaitUntil.h"

namespace {

constexpr int kBoundMs = 30000;
const char* kUser = "tarvel";
const char* kPassword = "wiatr-i-deszcz";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void PrepareWorkDir(const QString& dir, const ProsodyServer& server, const QString& configHome,
                    const std::string& extra = {}) {
    copies::WriteAccount(dir, server, kUser, kPassword, configHome, extra);
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", QDir(dir).filePath("maps").toStdString(),
                          std::filesystem::copy_options::recursive);
}

enum class Pick { ByHand, ByOption };

class ServerGone : public ProsodySuite<ServerGone>, public testing::WithParamInterface<Pick> {
  protected:
    static void SetUpTestSuite() { StartProsody({{kUser, kPassword}}); }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
};

// The server row the roster window lists for the simulator's port.
std::optional<roster::RosterRow> ServerRow(TForm1& client, const std::string& portPiece) {
    for (const roster::RosterRow& row : client.service().roster().rows())
        if (row.resource.rfind("Serwer/", 0) == 0 && Has(row.resource, "/" + portPiece + "/"))
            return row;
    return std::nullopt;
}

// Picks `jid` in the open roster window as a double-click on its row does.
bool PickByHand(TForm1& client, const std::string& jid) {
    const auto& rows = client.service().roster().rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].fullJid() != jid) continue;
        QTreeWidgetItem* item = client.FrRoster->LvRoster->topLevelItem(static_cast<int>(i));
        if (!item) return false;
        client.FrRoster->LvRoster->setCurrentItem(item);
        item->setSelected(true);
        client.FrRoster->LvRosterDblClick();
        return true;
    }
    return false;
}

}  // namespace

TEST_P(ServerGone, ClientSaysSoAndPicksTheSameServerAgain) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    const std::string portPiece = std::filesystem::path(sim.path()).filename().string();
    QTemporaryDir serverDir, configHome;
    const std::string noHistory = "[History]\nEnabled=0\n";
    PrepareWorkDir(serverDir.path(), *server_, configHome.path(), noHistory);
    auto serverCopy = std::make_unique<copies::ServerCopy>(
        QStringLiteral(WIATROWNIK_BINARY), serverDir.path(), configHome.path(), sim.path());
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(serverCopy->journal(), "signed in to XMPP as tarvel@"); }, kBoundMs))
        << serverCopy->journal();

    TempWorkDir clientDir;
    PrepareWorkDir(QString::fromStdString(clientDir.path()), *server_, configHome.path());
    JournalCapture journal;
    ProgramObjects program;
    FakeComPort noPort;
    FakeDialogs dialogs;
    TForm1 client(program, noPort, dialogs);
    client.FormActivate();
    // What PlXMPP said on each change of the XMPP link, as painted.
    std::vector<QString> xmppCaptions;
    const auto record = [&] { xmppCaptions.push_back(client.PlXMPP->caption()); };
    QObject::connect(&client.remote(), &RemoteModel::signingInChanged, record);
    QObject::connect(&client.remote(), &RemoteModel::xmppStateChanged, record);
    int replies = 0;
    QObject::connect(&client.model(), &station::LinkModel::polled, [&](station::PollOutcome o) {
        if (o == station::PollOutcome::Reply) ++replies;
    });

    // The server's full JID, from the client's roster; picked by hand or
    // named as --remote names it.
    std::string serverJid;
    if (GetParam() == Pick::ByHand) {
        client.XMPPMode->trigger();
        // The server's presence can come before the roster's result, which
        // opens the roster window.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ServerRow(client, portPiece).has_value() && client.FrRoster->isVisible();
            },
            kBoundMs));
        serverJid = ServerRow(client, portPiece)->fullJid();
        ASSERT_TRUE(PickByHand(client, serverJid));
    } else {
        // The resource is known before: the server copy's host, port and channel.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::string& j = serverCopy->journal();
                const auto at = j.find("signed in to XMPP as ");
                if (at == std::string::npos) return false;
                const auto end = j.find_first_of("\r\n", at);
                serverJid = j.substr(at + 21, end - at - 21);
                return !serverJid.empty();
            },
            kBoundMs));
        client.service().setRemoteChoice(serverJid);
        client.XMPPMode->trigger();
    }
    ASSERT_TRUE(WaitUntil([&] { return client.PlRemoteJID->caption().toStdString() == serverJid; },
                          kBoundMs))
        << client.PlRemoteJID->caption().toStdString() << " / " << serverJid;
    ASSERT_TRUE(WaitUntil([&] { return replies > 0; }, kBoundMs));
    ASSERT_GE(xmppCaptions.size(), 2u);
    EXPECT_EQ(xmppCaptions.front(), QStringLiteral("Łączenie..."));
    EXPECT_EQ(client.PlXMPP->caption(), QStringLiteral("Połączony"));

    // The server copy stops: its presence says "unavailable".
    serverCopy->Stop();
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(client.LbStatus->message().toStdString(), "nie odpowiada"); }, kBoundMs));
    EXPECT_TRUE(Has(client.LbStatus->message().toStdString(), serverJid));
    EXPECT_TRUE(journal.contains("server " + serverJid + " went away"));
    EXPECT_EQ(client.PlXMPP->caption(), QStringLiteral("Połączony"));

    // It starts again with the same resource and is polled again.
    serverCopy.reset();
    serverCopy = std::make_unique<copies::ServerCopy>(
        QStringLiteral(WIATROWNIK_BINARY), serverDir.path(), configHome.path(), sim.path());
    ASSERT_TRUE(WaitUntil([&] { return client.PlRemoteJID->caption().toStdString() == serverJid; },
                          kBoundMs))
        << serverCopy->journal();
    EXPECT_TRUE(journal.contains("server " + serverJid + " is back"));
    EXPECT_FALSE(Has(client.LbStatus->message().toStdString(), "nie odpowiada"));
    const int before = replies;
    EXPECT_TRUE(WaitUntil([&] { return replies > before; }, kBoundMs));
}

INSTANTIATE_TEST_SUITE_P(Ways, ServerGone, testing::Values(Pick::ByHand, Pick::ByOption),
                         [](const testing::TestParamInfo<Pick>& info) {
                             return info.param == Pick::ByHand ? "PickedByHand" : "NamedByRemote";
                         });

namespace {

class RefusedServe : public ProsodySuite<RefusedServe> {
  protected:
    static void SetUpTestSuite() { StartProsody({{kUser, kPassword}}); }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
};

}  // namespace

// The serving unit's copy whose password is refused ends with the status
// the unit does not restart on (RestartPreventExitStatus=78).
TEST_F(RefusedServe, HeadlessServingCopyEndsWithItsOwnStatus) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    QTemporaryDir dir, configHome;
    copies::WriteAccount(dir.path(), *server_, kUser, "nie to hasło", configHome.path());
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps",
                          QDir(dir.path()).filePath("maps").toStdString(),
                          std::filesystem::copy_options::recursive);
    std::ofstream(QDir(dir.path()).filePath("configport.ini").toStdString())
        << "[Serial]\nPort=" << sim.path() << "\n";
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(dir.path());
    copy.start(QStringLiteral(WIATROWNIK_BINARY), {"--headless", "--connect", "serial", "--serve"});
    ASSERT_TRUE(copy.waitForStarted(kBoundMs));
    const bool ended = WaitUntil([&] { return copy.state() == QProcess::NotRunning; }, kBoundMs);
    if (!ended) copy.kill(), copy.waitForFinished(kBoundMs);
    const std::string journal = copy.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << journal;
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 78) << journal;
    EXPECT_TRUE(Has(journal, "XMPP sign-in refused by localhost:")) << journal;
    EXPECT_TRUE(Has(journal,
                    "poleceniem wiatrownik --set-password w katalogu roboczym albo popraw "
                    "User i Password w sekcji [Account] pliku Konfiguracja.ini"))
        << journal;
}
