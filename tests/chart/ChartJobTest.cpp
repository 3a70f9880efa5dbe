// The chart job without a window: the log request, the told answers, the
// download against the real chart service and scripted HTTP peers on
// loopback (failure, silence), and a stop at any step.
#include <gtest/gtest.h>

#include <fstream>

#include "ChartFakes.h"
#include "ChartJob.h"
#include "ChartSupport.h"
#include "TempWorkDir.h"

using charttest::FakeChartHost;
using charttest::FakeLogSource;
using charttest::ScriptedPeer;
using charttest::WaitUntil;
using State = chart::ChartJob::State;

namespace {

// A heading and two samples: the shortest log in these tests that takes the job past the request
// and into a download.
const std::string kTwoLogs = "log1h temp\n10:00 1\n10:01 2\n";

// The job is declared after the directory, the log source and the host, so it is destroyed before
// the doubles it was given. The constructor body connects the recorder once every member exists,
// so `states` holds each change in order from the first start.
class ChartJobTest : public ::testing::Test {
  protected:
    ChartJobTest() {
        job.setLogSource(&logs);
        QObject::connect(&job, &chart::ChartJob::stateChanged,
                         [this](State state) { states.push_back(state); });
    }

    // The path is relative, so the file lands in the current directory. The temporary stream
    // closes at the end of the statement, which puts the text on disk before the job is started.
    // Each call replaces the earlier file.
    void setBaseUrl(const std::string& url) {
        std::ofstream("Konfiguracja.ini") << "[Chart]\nurl=" << url << "\n";
    }
    bool endsIn(State state) {
        return WaitUntil([&] { return job.state() == state; }, 30000);
    }
    // Compares with the count taken just before the stop, so it can be used repeatedly in one
    // test: a third pass expects 2 to become 3. It demands exactly one restart of polling for each
    // stop, from whatever state the job is in.
    void expectStopStartsPolling() {
        const int starts = host.starts;
        job.stop();
        EXPECT_EQ(job.state(), State::Idle);
        EXPECT_TRUE(host.polling);
        EXPECT_EQ(host.starts, starts + 1);
        EXPECT_FALSE(job.download().running());
    }

    TempWorkDir dir;
    FakeLogSource logs;
    FakeChartHost host;
    chart::ChartJob job{host};
    std::vector<State> states;
};

}  // namespace

TEST_F(ChartJobTest, AsksTheChosenPeerForTheLogWithPollingPaused) {
    job.start("log12h", "press");
    EXPECT_EQ(job.state(), State::AskingLog);
    EXPECT_EQ(job.message(), "Pobieranie wykresu...");
    EXPECT_EQ(job.title(), "Wykres ciśnienia atmosferycznego z ostatnich 12 godzin");
    ASSERT_EQ(logs.requests.size(), 1u);
    EXPECT_EQ(logs.requests[0],
              (std::pair<std::string, std::string>{"tarvel@localhost/serwer", "at+log12h=press"}));
    EXPECT_FALSE(host.polling);
    EXPECT_EQ(host.stops, 1);
    // Counted after the start, so that only a cancel made by the stop itself can satisfy the check
    // below.
    const int cancels = logs.cancels;
    expectStopStartsPolling();
    EXPECT_GT(logs.cancels, cancels);
}

TEST_F(ChartJobTest, ToldAnswersFailWithTheirMessages) {
    // No reply at all and an empty reply are different cases with different messages. In the last
    // case an empty line stands between two samples, and the job still reports fewer than two
    // logs, so the sample after the gap does not count.
    const struct {
        std::optional<std::string> reply;
        std::string message;
    } cases[] = {
        {std::nullopt,
         "Brak odpowiedzi od \"tarvel@localhost/serwer\" dla komendy \"at+log1h=temp\"!"},
        {"", "Wykres niedostępny!"},
        {"n/a", "Wykres niedostępny!"},
        {"log1h temp\n10:00 21.5\n",
         "Wykres zostanie wygenerowany po odebraniu minimum dwóch logów."},
        {"log1h temp\n10:00 21.5\n\n10:10 21.7\n",
         "Wykres zostanie wygenerowany po odebraniu minimum dwóch logów."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        job.start("log1h", "temp");
        // The fake calls the job's callback directly, so the outcome can be checked at once
        // without waiting.
        logs.answer(c.reply);
        EXPECT_EQ(job.state(), State::Failed);
        EXPECT_EQ(job.message(), c.message);
        EXPECT_FALSE(host.polling) << "paused until the job stops";
        expectStopStartsPolling();
    }
}

TEST_F(ChartJobTest, WithoutALogSourceTheRequestGoesUnansweredLater) {
    job.setLogSource(nullptr);
    host.jid.clear();
    job.start("log1h", "humi");
    // The failure must not arrive inside start(): the job is still asking here, and only the event
    // loop run by the wait below brings the message. The cleared JID shows as empty quotes.
    EXPECT_EQ(job.state(), State::AskingLog);
    ASSERT_TRUE(endsIn(State::Failed));
    EXPECT_EQ(job.message(), "Brak odpowiedzi od \"\" dla komendy \"at+log1h=humi\"!");
}

TEST_F(ChartJobTest, StatesThroughAChartDrawnByTheChartService) {
    charttest::ChartServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    setBaseUrl(service.baseUrl());
    job.start("log1h", "temp");
    // The lines end in CRLF here, unlike the other logs, and must still be read as three samples.
    logs.answer("log1h temp\r\n10:00 21.5\r\n10:01 21.6\r\n10:02 21.4\r\n");
    EXPECT_EQ(job.state(), State::Downloading);
    ASSERT_TRUE(endsIn(State::Ready)) << job.message();
    EXPECT_EQ(states, (std::vector<State>{State::AskingLog, State::Downloading, State::Ready}));
    EXPECT_TRUE(job.message().empty());
    ASSERT_GT(job.image().size(), 2);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_TRUE(job.image().startsWith("\xFF\xD8")) << "a JPEG";
    EXPECT_EQ(job.lastBaseUrl(), service.baseUrl());
    EXPECT_FALSE(host.polling);
    expectStopStartsPolling();
}

TEST_F(ChartJobTest, DownloadFailuresAndSilenceFail) {
    // Listening on port 0 gets a free port from the system. The probe closes at the end of the
    // block, so connecting to that port is then refused.
    quint16 closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    bool asked = false;
    ScriptedPeer silent([&asked](QTcpSocket&, const QByteArray&) { asked = true; });
    ScriptedPeer answering([](QTcpSocket& s, const QByteArray&) {
        // There is no Content-Length, so closing the connection marks the end of the body.
        // disconnectFromHost() sends the pending bytes before it closes.
        s.write("HTTP/1.0 200 OK\r\n\r\nbytes");
        s.disconnectFromHost();
    });
    ASSERT_TRUE(silent.listening() && answering.listening());
    const std::string deadBase = "http://127.0.0.1:" + std::to_string(closedPort) + "/chart/x/";
    const std::string silentBase = "http://127.0.0.1:" + std::to_string(silent.port()) + "/c/";
    const std::string answeringBase =
        "http://127.0.0.1:" + std::to_string(answering.port()) + "/c/";
    const struct {
        const char* name;
        std::string base;
        // A plain file named tmp takes the place of the directory, so tmp/chart.jpg cannot be
        // created even though the peer answers with 200.
        bool tmpIsAFile;
        std::string message;
    } cases[] = {
        {"Refused", deadBase, false,
         "Wystąpił błąd pobierania pliku z adresu: \"" + deadBase + "\"!"},
        {"NoSuchHost", "http://nonexistent.invalid/chart/x/", false,
         "Wystąpił błąd pobierania pliku z adresu: \"http://nonexistent.invalid/chart/x/\"!"},
        {"SilentPeerTimesOut", silentBase, false,
         "Wystąpił błąd pobierania pliku z adresu: \"" + silentBase + "\"!"},
        {"NoFile", answeringBase, true, "Brak pliku \"tmp/chart.jpg\"!"},
    };
    job.download().setIdleTimeout(500);  // the silent peer's time-out, shortened
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the writes below, which use relative paths: each case gets its own
        // configuration, and the file named tmp cannot leak into another case.
        TempWorkDir caseDir;
        if (c.tmpIsAFile) std::ofstream("tmp") << "not a directory";
        setBaseUrl(c.base);
        states.clear();
        job.start("log1h", "temp");
        logs.answer(kTwoLogs);
        ASSERT_TRUE(endsIn(State::Failed)) << job.message();
        EXPECT_EQ(job.message(), c.message);
        EXPECT_EQ(states,
                  (std::vector<State>{State::AskingLog, State::Downloading, State::Failed}));
        expectStopStartsPolling();
    }
    EXPECT_TRUE(asked) << "the silent peer was asked";
}

TEST_F(ChartJobTest, StopDropsTheRequestAndTheDownload) {
    // Stopped while the log request is pending: a late answer changes nothing.
    job.start("log1h", "temp");
    // Copied before the stop, because cancelling clears `pending` in the fake. The copy plays a
    // peer whose answer was already on its way, and calling it must leave the job idle.
    auto late = logs.pending;
    expectStopStartsPolling();
    late(kTwoLogs);
    EXPECT_EQ(job.state(), State::Idle);

    // Stopped while the download waits on a peer that never answers.
    bool asked = false;
    ScriptedPeer silent([&asked](QTcpSocket&, const QByteArray&) { asked = true; });
    setBaseUrl("http://127.0.0.1:" + std::to_string(silent.port()) + "/chart/x/");
    job.start("log1h", "temp");
    logs.answer(kTwoLogs);
    // Waits until the request has reached the peer, so the stop interrupts a download that is
    // truly under way.
    ASSERT_TRUE(WaitUntil([&] { return asked; }));
    EXPECT_TRUE(job.download().running());
    EXPECT_EQ(job.state(), State::Downloading);
    expectStopStartsPolling();
}
