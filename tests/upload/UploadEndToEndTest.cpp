// The uploads of the station service polling the simulator on a
// pseudo-terminal, to stand-ins on loopback: an HTTPS server for WU,
// PWSweather, WOW and Windy (its certificate trusted through CAFile) and an
// APRS-IS listener for CWOP. Every parameter arrives as the networks
// expect it; a refused key, a 429 and a hang each give one journal line
// and the back-off, and the line's polls per second stay as they were.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "FakeNotifier.h"
#include "IniFile.h"
#include "JournalCapture.h"
#include "PasswordStore.h"
#include "PosixComPort.h"
#include "StandIns.h"
#include "StationService.h"
#include "StationSim.h"
#include "TempWorkDir.h"
#include "UploadFeed.h"
#include "WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using upload::Network;

constexpr int kBoundMs = 30000;
// Indexed by the numeric value of Network, like the paths in Configure, so the order must follow
// the enum: WU is 0 and Windy 3. CWOP has no entry, as it is configured without a key.
const char* const kKeys[] = {"wu-klucz-1", "pws-klucz-2", "wow-klucz-3", "windy-klucz-4"};

// Puts a key into the protected form that the uploads accept. The check is an EXPECT because
// googletest's ASSERT macros cannot be used in a function that returns a value. Called after SetUp
// has set XDG_CONFIG_HOME.
std::string Sealed(const std::string& key) {
    const secret::SecretResult r = secret::PasswordStore().protect(key);
    EXPECT_TRUE(r.ok()) << r.message;
    return r.value;
}

// Comparing the whole set of names catches a parameter too many as well as one missing.
std::set<std::string> Names(const standin::Request& r) {
    std::set<std::string> out;
    for (const auto& [k, v] : r.query) out.insert(k);
    return out;
}

// A missing parameter or one that does not begin with a number throws, which googletest reports as
// a failure of the test.
double Number(const standin::Request& r, const std::string& name) {
    return std::stod(r.query.at(name));
}

class UploadEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.file("config")));
        ASSERT_TRUE(standin::MakeCertificate(QString::fromStdString(dir_.path())));
        https_ = std::make_unique<standin::HttpsStandIn>(QString::fromStdString(dir_.path()));
        ASSERT_TRUE(https_->isListening());
        ASSERT_TRUE(aprs_.isListening());
        ASSERT_FALSE(sim_.path().empty());
        // The current directory is already the temporary one, because dir_ is the first member
        // constructed.
        standin::WriteMaps(".");
        std::ofstream("configport.ini") << "[Serial]\nPort=" << sim_.path() << "\n";
        // The service reads the port's settings when it is made.
        service_ = std::make_unique<StationService>(program_, serial_, notifier_);
    }

    // Konfiguracja.ini with the networks of `on` pointed at the stand-ins.
    void Configure(const std::set<Network>& on) {
        // Creates the file anew on each call and closes it on return, so Start, which reads it,
        // must come after Configure.
        std::ofstream ini(kConfigFile);
        ini << "[Main]\nPathToDataMaps=maps/\n[History]\nEnabled=0\n"
            << "[Station]\nLatitude=52.2297\nLongitude=21.0122\n";
        const char* paths[] = {"/wu", "/pws", "/wow", "/windy"};
        for (Network n : {Network::WU, Network::PWSweather, Network::WOW, Network::Windy}) {
            // One index picks station, key and path: WOW is 2, so it gets ST2, the third key and
            // /wow. The checks of the received requests rely on the same numbering.
            const int i = static_cast<int>(n);
            // Networks outside the set get a full section too, with Enabled=0, since count on a
            // set is 0 or 1.
            ini << "[Upload." << upload::InfoOf(n).name << "]\nEnabled=" << on.count(n)
                << "\nStationId=ST" << i << "\nKey=" << Sealed(kKeys[i])
                << "\nUrl=" << https_->url(paths[i]) << "\nCAFile=" << dir_.file("cert.pem")
                << "\n";
        }
        // No Key is written, so the login is expected with the passcode -1.
        ini << "[Upload.CWOP]\nEnabled=" << on.count(Network::CWOP)
            << "\nStationId=CW0001\nHost=127.0.0.1\nPort=" << aprs_.serverPort() << "\n";
    }

    // The tests call this before OpenLine to watch the first reading trigger uploads, or after it
    // to measure the polling without uploads first.
    void Start(upload::UploadTiming timing) {
        feed_ = upload::UploadFeed::Make(*service_, IniFile(kConfigFile), timing);
        ASSERT_NE(feed_, nullptr);
    }

    void OpenLine() {
        service_->loadPageMaps();
        service_->openSerial();
        ASSERT_TRUE(
            WaitUntil([&] { return service_->model().readings()[0][0].present; }, kBoundMs));
    }

    // Gives a reference to the uploader's own status, so a condition calling this again sees the
    // current state. It throws for a network with no uploader.
    const upload::UploadStatus& Status(Network n) const {
        for (const auto& u : feed_->uploaders())
            if (u->network() == n) return u->status();
        throw std::runtime_error("no uploader");
    }

    // State packets the simulator sent during `ms` of the event loop, per second.
    double PollsPerSecond(int ms) {
        // Throws away what the simulator reported before the window, so the count covers this
        // window alone.
        sim_.drain();
        RunEventsFor(ms);
        int states = 0;
        for (const std::string& line : sim_.drain())
            if (line.rfind("state ", 0) == 0) ++states;
        // With 12 state lines in 4000 ms this gives 3.0; the factor is a double so that the
        // division keeps its fraction.
        return states * 1000.0 / ms;
    }

    // Counts lines, not occurrences, so a test can demand exactly one line for a whole run of
    // failures.
    std::size_t JournalLines(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& l : journal_.lines) n += l.find(text) != std::string::npos;
        return n;
    }

    // Looks for all four keys in both places an owner can read, whichever networks the test
    // enabled.
    void ExpectNoKeyShown() const {
        const std::string status = feed_->statusJson();
        for (const char* key : kKeys) {
            EXPECT_FALSE(journal_.contains(key)) << key;
            EXPECT_EQ(status.find(key), std::string::npos) << status;
        }
    }

    // The order of the members is part of the setup. dir_ comes first, so the rest are made inside
    // the temporary directory and destroyed before it goes. feed_ comes last, so it is destroyed
    // before service_, which in turn goes before the program, port and notifier it was made with.
    TempWorkDir dir_;
    JournalCapture journal_;
    StationSim sim_;
    std::unique_ptr<standin::HttpsStandIn> https_;
    standin::AprsStandIn aprs_;
    ProgramObjects program_;
    PosixComPort serial_;
    FakeNotifier notifier_;
    std::unique_ptr<StationService> service_;
    std::unique_ptr<upload::UploadFeed> feed_;
};

}  // namespace

TEST_F(UploadEndToEnd, EveryNetworkGetsTheStationsReadingsWithTheFirstValidOne) {
    Configure({Network::WU, Network::PWSweather, Network::WOW, Network::Windy, Network::CWOP});
    // The feed exists before the line opens, so the first reading is what must set off the
    // uploads. Default timing is used, which makes the single request per network below
    // meaningful.
    Start({});
    QElapsedTimer sinceStart;
    sinceStart.start();
    OpenLine();
    // Four HTTPS requests and one finished APRS session make up the five enabled networks.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return https_->all().size() >= 4 && !aprs_.sessions().empty() &&
                   aprs_.sessions()[0].closed;
        },
        kBoundMs))
        << feed_->statusJson();
    // Ten seconds is well under the shortest interval of 60 s, so an upload that first waited out
    // its interval would fail here.
    EXPECT_LT(sinceStart.elapsed(), 10000) << "the first upload goes with the first reading";
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (Network n : upload::kNetworks)
                if (!Status(n).lastSuccess) return false;
            return true;
        },
        kBoundMs))
        << feed_->statusJson();

    const QRegularExpression dateutc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // Lists what the five map entries can give: no wind direction, gust or rain, because the maps
    // have no such kinds. The station and key names differ by network and are added in the loop.
    const std::set<std::string> imperial = {"action", "dateutc", "tempf",        "humidity",
                                            "dewptf", "baromin", "windspeedmph", "softwaretype"};
    struct Http {
        const char* path;
        const char* idName;
        const char* keyName;
        int index;
    } networks[] = {{"/wu", "ID", "PASSWORD", 0},
                    {"/pws", "ID", "PASSWORD", 1},
                    {"/wow", "siteid", "siteAuthenticationKey", 2}};
    for (const Http& n : networks) {
        const std::vector<standin::Request> got = https_->requests(n.path);
        // Stops at any other count, as the checks below read the first request.
        ASSERT_EQ(got.size(), 1u) << n.path << " within its interval";
        const standin::Request& r = got[0];
        std::set<std::string> expected = imperial;
        // WOW's request has no action parameter, so the shared set is adjusted for index 2.
        if (n.index == 2) expected.erase("action");
        expected.insert({n.idName, n.keyName});
        EXPECT_EQ(Names(r), expected) << n.path << ": " << r.rawQuery;
        EXPECT_EQ(r.query.at(n.idName), "ST" + std::to_string(n.index));
        EXPECT_EQ(r.query.at(n.keyName), kKeys[n.index]);
        if (n.index != 2) {
            EXPECT_EQ(r.query.at("action"), "updateraw");
        }
        EXPECT_EQ(r.query.at("softwaretype"), "Wiatrownik 1.1");
        const QDateTime sent = QDateTime::fromString(QString::fromStdString(r.query.at("dateutc")),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(dateutc.match(QString::fromStdString(r.query.at("dateutc"))).hasMatch());
        // The parsed text carries no zone, so its date and time are taken again as UTC before the
        // comparison. A local time one hour ahead would be 3600 s off, far beyond the 120 s
        // allowed for a slow run.
        EXPECT_LT(std::abs(QDateTime(sent.date(), sent.time(), Qt::UTC)
                               .secsTo(QDateTime::currentDateTimeUtc())),
                  120)
            << "dateutc is UTC";
        // The simulator's ranges (°C -40 … 60, humidity 5 … 100 %, 950 … 1060 hPa) in imperial
        // units.
        EXPECT_NEAR(Number(r, "tempf"), 50, 90);
        // Each check is a middle and a reach covering the converted range: 52.5 ± 47.5 is 5 to 100
        // %, and for temperature 50 ± 90 is -40 to 140 °F. A value sent in the wrong unit, such as
        // 1013 for the pressure, falls outside.
        EXPECT_NEAR(Number(r, "humidity"), 52.5, 47.5);
        EXPECT_NEAR(Number(r, "baromin"), 29.9, 1.8);
        EXPECT_NEAR(Number(r, "windspeedmph"), 100, 100);
        // The point must be the last character but one: in 70.7 it is at index 2 of 4 characters.
        EXPECT_EQ(r.query.at("tempf").find('.'), r.query.at("tempf").size() - 2) << "one decimal";
    }

    const standin::Request windy = https_->requests("/windy").at(0);
    EXPECT_EQ(Names(windy), (std::set<std::string>{"id", "time", "temp", "humidity", "dewpoint",
                                                   "pressure", "wind"}))
        << windy.rawQuery;
    EXPECT_EQ(windy.query.at("id"), "ST3");
    EXPECT_EQ(windy.headers.at("authorization"), std::string("Bearer ") + kKeys[3]);
    // 950 to 1060 hPa is 95000 to 106000 Pa, so a pressure sent in hectopascals would miss by a
    // factor of a hundred.
    EXPECT_NEAR(Number(windy, "pressure"), 100500, 5600) << "Pa";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(QString::fromStdString(windy.query.at("time")))
                    .hasMatch());

    const standin::AprsStandIn::Session& cwop = aprs_.sessions().at(0);
    EXPECT_EQ(cwop.login, "user CW0001 pass -1 vers Wiatrownik 1.1");
    // The dots stand for the wind direction and gust, which the maps lack, while the speed between
    // them is known. The rain groups must be absent, and the position is the one from Configure.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^CW0001>APRS,TCPIP\\*:@\\d{6}z5213\\.78N/02100\\.73E_\\.\\.\\./\\d{3}g\\.\\.\\."
                "t-?\\d{2,3}h\\d\\db\\d{5}$"))
            .match(QString::fromStdString(cwop.packet))
            .hasMatch())
        << cwop.packet;
    EXPECT_TRUE(cwop.closed);
    // The line names the station and the 60 s interval that applies when Configure writes none.
    EXPECT_EQ(JournalLines("wysyłka do WU włączona: stacja ST0, co 60 s"), 1u);
    EXPECT_EQ(JournalLines("nie działa"), 0u);
    ExpectNoKeyShown();
    EXPECT_NE(feed_->statusJson().find("\"state\":\"ok\""), std::string::npos);
}

TEST_F(UploadEndToEnd, RefusalsAndHangsBackOffWithOneLineAndThePollingGoesOn) {
    Configure({Network::WU, Network::PWSweather, Network::WOW, Network::Windy});
    // The answers are set before the feed starts, so the first attempts already meet them: a
    // refused key, a request to slow down and a server that stays silent. PWSweather keeps the
    // default success as the healthy neighbour.
    https_->answer("/wu", {401, "unauthorized"});
    https_->answer("/windy", {429, "{\"retry_after\": 3}"});
    https_->answer("/wow", {200, "", true});
    OpenLine();
    // Measured with the line open and no feed yet, as the rate to compare with.
    const double before = PollsPerSecond(4000);
    // With a rate near zero the later comparison would pass without proving anything.
    ASSERT_GT(before, 2.0) << "the line polls";

    // Shortened times let several back-off steps fit into seconds. The 3 s maximum is chosen
    // between the second and third doubling, so the cap is reached during the test.
    upload::UploadTiming timing;
    timing.deadline = 2000ms;
    timing.firstBackoff = 1000ms;
    timing.maxBackoff = 3000ms;
    timing.interval = 1000ms;
    Start(timing);
    // The wait each failure set, network by network.
    std::map<Network, std::vector<qint64>> waits;
    QObject watching;  // ends the watch with the test's body
    // Connected right after Start, before the event loop runs again, so the first answers cannot
    // be missed.
    for (const auto& u : feed_->uploaders())
        QObject::connect(
            u.get(), &upload::Uploader::statusChanged, &watching, [&waits, u = u.get()] {
                const upload::UploadStatus& s = u->status();
                // The difference between the two times is the wait as planned, free of the delay
                // of the request itself. A status without a failure or a next attempt adds
                // nothing.
                if (s.failing && s.nextAttempt && s.lastErrorAt)
                    waits[u->network()].push_back(s.lastErrorAt->msecsTo(*s.nextAttempt));
            });
    // Runs the loop for 8 s while the networks fail, hang and succeed side by side, and allows the
    // polling to lose at most a tenth of its rate.
    const double during = PollsPerSecond(8000);
    EXPECT_GE(during, 0.9 * before) << "before " << before << "/s, during " << during << "/s";

    // A refused key: tried again after 1 s, then 2 s, then the longest wait
    // (here 3 s); one line for all.
    ASSERT_TRUE(WaitUntil([&] { return https_->requests("/wu").size() >= 3; }, kBoundMs));
    ASSERT_TRUE(WaitUntil([&] { return waits[Network::WU].size() >= 4; }, kBoundMs));
    // The doubled waits are 1000, 2000, 4000 and 8000 ms, and the cap turns the last two into
    // 3000.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(waits[Network::WU][i], std::min(1000 << i, 3000), 50) << i;
    EXPECT_EQ(JournalLines("wysyłka do WU: nie działa (HTTP 401"), 1u);
    // Counted again without the reason, so a second failure line with some other text would be
    // noticed too.
    EXPECT_EQ(JournalLines("wysyłka do WU: nie działa"), 1u);
    EXPECT_NE(Status(Network::WU).lastError.find("HTTP 401"), std::string::npos);
    EXPECT_TRUE(Status(Network::WU).nextAttempt);

    // 429 asks for 3 s: that wait, not the back-off's 1 s.
    ASSERT_TRUE(WaitUntil([&] { return https_->requests("/windy").size() >= 2; }, kBoundMs));
    const std::vector<standin::Request> windy = https_->requests("/windy");
    EXPECT_GE(windy[1].atMs - windy[0].atMs, 2800);
    EXPECT_NEAR(waits[Network::Windy].at(0), 3000, 50);
    EXPECT_EQ(JournalLines("wysyłka do Windy: nie działa (HTTP 429"), 1u);

    // A server that never answers: the deadline ends the try.
    ASSERT_TRUE(WaitUntil([&] { return Status(Network::WOW).failing; }, kBoundMs));
    // The message gives the deadline set above, 2000 ms, in seconds.
    EXPECT_EQ(Status(Network::WOW).lastError, "brak odpowiedzi w 2 s");
    EXPECT_EQ(JournalLines("wysyłka do WOW: nie działa"), 1u);

    // The others meanwhile every interval, never delayed by them.
    EXPECT_GE(https_->requests("/pws").size(), 5u);
    EXPECT_FALSE(Status(Network::PWSweather).failing);

    // The key accepted again: one line that it works.
    https_->answer("/wu", {});
    // By now the wait is at its longest, so the next attempt with the accepted key comes within
    // about 3 s.
    ASSERT_TRUE(WaitUntil([&] { return !Status(Network::WU).failing; }, kBoundMs));
    EXPECT_EQ(JournalLines("wysyłka do WU: znowu działa"), 1u);
    EXPECT_NE(feed_->statusJson().find("\"network\":\"WOW\""), std::string::npos);
    ExpectNoKeyShown();
}

TEST_F(UploadEndToEnd, AKeyNotInTheProtectedFormIsNeverSent) {
    Configure({Network::WU});
    {
        // Replaces the protected key from Configure and leaves the rest of the section valid, so
        // the form of the key is the one reason left to refuse. The block ends this object before
        // Start opens the file again.
        IniFile ini(kConfigFile);
        ini.writeString("Upload.WU", "Key", "plain-text-key");
    }
    Start({});
    OpenLine();
    // A fixed time is needed, as there is no event to wait for when nothing should happen. The
    // line is open and has a reading, the point at which a working upload would go out.
    RunEventsFor(1500);
    EXPECT_TRUE(https_->all().empty());
    EXPECT_EQ(JournalLines("wysyłka do WU wyłączona: Key nie jest w postaci chronionej"), 1u);
    EXPECT_FALSE(journal_.contains("plain-text-key"));
    // The status must tell the owner which command stores the key properly.
    EXPECT_NE(feed_->statusJson().find("--set-upload-key WU"), std::string::npos);
}

TEST_F(UploadEndToEnd, AnUploadCutShortByTheLineClosingIsNoFailure) {
    Configure({Network::WOW});
    // The request is read but not answered, so the attempt is still running when the line closes.
    https_->answer("/wow", {200, "", true});
    upload::UploadTiming timing;
    timing.deadline = 500ms;
    Start(timing);
    OpenLine();
    // The recorded request proves that the attempt is under way; closing the line earlier would
    // test nothing.
    ASSERT_TRUE(WaitUntil([&] { return https_->requests("/wow").size() == 1; }, kBoundMs));
    service_->closeSerial();
    // Three times the deadline: the cut attempt's deadline must not fire.
    RunEventsFor(1500);
    // With no failure recorded there is also no back-off, and the closed line leaves no next
    // attempt planned.
    EXPECT_FALSE(Status(Network::WOW).failing) << Status(Network::WOW).lastError;
    EXPECT_FALSE(Status(Network::WOW).nextAttempt) << "nothing is due while the line is closed";
    EXPECT_EQ(JournalLines("wysyłka do WOW: nie działa"), 0u);
}
