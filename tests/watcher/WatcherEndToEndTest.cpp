// The watcher end to end with real parts: Prosody on loopback, the station
// simulator, the station program as the serving copy, the station program
// again as the watcher (--watch, an account of its own in the serving
// copy's AllowedClients), and an independent XMPP client as the phone in
// Notify. The serving copy is killed with SIGKILL, so it says nothing on
// the way out: the phone hears "nie odpowiada" once it has been quiet for
// StationLostSeconds, and "znów działa" after it is started again.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "ProgramCopies.h"
#include "ProsodySuite.h"
#include "StationSim.h"
#include "WaitUntil.h"

namespace {

constexpr int kBoundMs = 60000;
const char* kStation = "tarvel";
const char* kWatcher = "straznik";
const char* kPhone = "telefon";
const char* kPassword = "wiatr-i-deszcz";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A process of this test with its output gathered from the event loop.
class Child {
  public:
    Child(const QString& program, const QStringList& arguments, const QString& dir,
          const QString& configHome) {
        process_.setProcessEnvironment(copies::NoDisplayEnvironment(configHome));
        process_.setWorkingDirectory(dir);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { out_ += process_.readAllStandardOutput().toStdString(); });
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { err_ += process_.readAllStandardError().toStdString(); });
        process_.start(program, arguments);
    }
    ~Child() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(5000);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

  private:
    QProcess process_;
    std::string out_, err_;
};

enum class Given { FullJid, BareJid };

class Watcher : public ProsodySuite<Watcher>, public testing::WithParamInterface<Given> {
  protected:
    static void SetUpTestSuite() {
        StartProsody({{kStation, kPassword}, {kWatcher, kPassword}, {kPhone, kPassword}});
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    std::string Jid(const char* user) const { return std::string(user) + "@" + server_->domain(); }
};

// The phone's chat messages (phone.py's "msg FROM<TAB>BODY" lines), one a
// line as "message <sender's bare JID> <body>".
std::string Messages(const std::string& out) {
    std::string text;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::size_t tab = line.find('\t');
        if (line.rfind("msg ", 0) != 0 || tab == std::string::npos) continue;
        const std::string from = line.substr(4, tab - 4);
        text += "message " + from.substr(0, from.find('/')) + " " + line.substr(tab + 1) + "\n";
    }
    return text;
}

// The full JID the serving copy signed in as, from its journal.
std::string SignedInAs(const std::string& journal) {
    const std::string head = "signed in to XMPP as ";
    const auto at = journal.find(head);
    if (at == std::string::npos) return {};
    const auto end = journal.find_first_of("\r\n", at);
    if (end == std::string::npos) return {};
    return journal.substr(at + head.size(), end - at - head.size());
}

}  // namespace

TEST_P(Watcher, TellsThePhoneWhenTheServingCopyIsKilledAndWhenItIsBack) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    QTemporaryDir serverDir, watcherDir, configHome;
    copies::WriteAccount(serverDir.path(), *server_, kStation, kPassword, configHome.path(),
                         "AllowedClients=" + Jid(kWatcher) + "\n[History]\nEnabled=0\n");
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps",
                          QDir(serverDir.path()).filePath("maps").toStdString(),
                          std::filesystem::copy_options::recursive);
    copies::WriteAccount(
        watcherDir.path(), *server_, kWatcher, kPassword, configHome.path(),
        "\n[Alarms]\nNotify=" + Jid(kPhone) + "\nStationLostSeconds=6\nWatchSeconds=2\n");

    Child phone(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(WATCHER_PHONE), QString::fromStdString(Jid(kPhone) + "/telefon"),
                 QString::fromLatin1(kPassword), QString::number(server_->port()),
                 QString::fromStdString(server_->certificateFile())},
                watcherDir.path(), configHome.path());
    ASSERT_TRUE(WaitUntil([&] { return Has(phone.out(), "ready"); }, kBoundMs)) << phone.err();

    auto serving = std::make_unique<copies::ServerCopy>(
        QStringLiteral(STATION_PROGRAM), serverDir.path(), configHome.path(), sim.path());
    std::string servingJid;
    ASSERT_TRUE(
        WaitUntil([&] { return !(servingJid = SignedInAs(serving->journal())).empty(); }, kBoundMs))
        << serving->journal();
    const std::string watched = GetParam() == Given::FullJid ? servingJid : Jid(kStation);

    Child watcher(QStringLiteral(STATION_PROGRAM),
                  {QStringLiteral("--watch"), QString::fromStdString(watched)}, watcherDir.path(),
                  configHome.path());
    // Its first answered question attaches it at the serving copy, as a client.
    ASSERT_TRUE(WaitUntil(
        [&] { return Has(serving->journal(), "client attached: " + Jid(kWatcher) + "/Klient"); },
        kBoundMs))
        << serving->journal() << watcher.err();
    EXPECT_TRUE(Has(watcher.err(), "signed in to XMPP as " + Jid(kWatcher) + "/Klient"));
    EXPECT_FALSE(Has(Messages(phone.out()), "message ")) << "a message while all was well";

    // Killed without a word: no sign-off, no presence on the way out.
    ASSERT_EQ(::kill(static_cast<pid_t>(serving->pid()), SIGKILL), 0);
    const std::string lost =
        "message " + Jid(kWatcher) + " Stacja " + Jid(kStation) + " nie odpowiada od ";
    ASSERT_TRUE(WaitUntil([&] { return Has(Messages(phone.out()), lost); }, kBoundMs))
        << phone.out() << watcher.err();
    // "od HH:MM": the time of the last answer.
    const std::string said = Messages(phone.out());
    const std::size_t at = said.find(lost) + lost.size();
    ASSERT_GE(said.size(), at + 5);
    EXPECT_EQ(said[at + 2], ':');
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(said[at])));

    serving.reset();
    serving = std::make_unique<copies::ServerCopy>(QStringLiteral(STATION_PROGRAM),
                                                   serverDir.path(), configHome.path(), sim.path());
    const std::string back =
        "message " + Jid(kWatcher) + " Stacja " + Jid(kStation) + " znów działa";
    ASSERT_TRUE(WaitUntil([&] { return Has(Messages(phone.out()), back); }, kBoundMs))
        << phone.out() << watcher.err() << serving->journal();
    const std::string heard = Messages(phone.out());
    EXPECT_GT(heard.find(back), heard.find(lost));
    EXPECT_EQ(Count(heard, lost), 1u) << heard;
    EXPECT_EQ(Count(heard, back), 1u) << heard;
    EXPECT_TRUE(Has(watcher.err(), "Stacja " + Jid(kStation) + " znów działa"));
}

INSTANTIATE_TEST_SUITE_P(Ways, Watcher, testing::Values(Given::FullJid, Given::BareJid),
                         [](const testing::TestParamInfo<Given>& info) {
                             return info.param == Given::FullJid ? "FullJid" : "BareJid";
                         });
