// The chart window with a log source double, the real chart service or a
// scripted HTTP peer behind the download, on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <fstream>

#include "ChartSupport.h"
#include "TempWorkDir.h"
#include "Unit4.h"

using charttest::ScriptedPeer;
using charttest::WaitUntil;

namespace {

class FakeLogSource : public chart::LogSource {
  public:
    void requestLog(const std::string& to, const std::string& body,
                    std::function<void(std::optional<std::string>)> done) override {
        requests.push_back({to, body});
        pending = std::move(done);
    }
    void cancel() override {
        ++cancels;
        pending = nullptr;
    }
    // Answers the pending request as the peer would.
    void answer(std::optional<std::string> reply) {
        ASSERT_TRUE(pending) << "no request pending";
        auto done = std::move(pending);
        pending = nullptr;
        done(std::move(reply));
    }

    std::vector<std::pair<std::string, std::string>> requests;
    std::function<void(std::optional<std::string>)> pending;
    int cancels = 0;
};

class FakeChartHost : public chart::ChartHost {
  public:
    std::string remoteJid() const override { return jid; }
    void stopPolling() override {
        polling = false;
        ++stops;
    }
    void startPolling() override {
        polling = true;
        ++starts;
    }
    std::string jid = "tarvel@localhost/serwer";
    bool polling = true;
    int stops = 0;
    int starts = 0;
};

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

class ChartWindow : public ::testing::Test {
  protected:
    void SetUp() override { window.setLogSource(&logs); }
    void TearDown() override { window.close(); }

    void setBaseUrl(const std::string& url) {
        std::ofstream("Konfiguracja.ini") << "[Chart]\nurl=" << url << "\n";
    }
    // Opens the window for a chart and checks the state while it waits.
    void open(const std::string& logName, const std::string& kind) {
        window.LogName = logName;
        window.ValueKind = kind;
        window.show();
        ASSERT_FALSE(host.polling);
        ASSERT_EQ(Text(window.LbInfo), "Pobieranie wykresu...");
        ASSERT_TRUE(window.LbInfo->isVisible());
        ASSERT_FALSE(window.ImgChart->isVisible());
        ASSERT_TRUE(logs.pending);
    }
    bool showsMessage(const std::string& text) {
        return WaitUntil([&] { return window.LbInfo->isVisible() && Text(window.LbInfo) == text; });
    }
    void expectClosingStartsPolling() {
        const int starts = host.starts;
        window.close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(host.polling);
        EXPECT_EQ(host.starts, starts + 1);
        EXPECT_FALSE(window.download().running());
    }

    TempWorkDir dir;
    FakeLogSource logs;
    FakeChartHost host;
    TFmChart window{host};
};

TEST_F(ChartWindow, AsksThePeerInPlRemoteJidForTheLog) {
    open("log12h", "press");
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Wykres ciśnienia atmosferycznego z ostatnich 12 godzin"));
    ASSERT_EQ(logs.requests.size(), 1u);
    EXPECT_EQ(logs.requests[0].first, "tarvel@localhost/serwer");
    EXPECT_EQ(logs.requests[0].second, "at+log12h=press");
    EXPECT_EQ(host.stops, 1);
    expectClosingStartsPolling();
    EXPECT_GE(logs.cancels, 1);
}

TEST_F(ChartWindow, ToldAnswersShowTheirMessages) {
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
        open("log1h", "temp");
        logs.answer(c.reply);
        EXPECT_TRUE(showsMessage(c.message)) << c.message << " / shown: " << Text(window.LbInfo);
        EXPECT_FALSE(window.ImgChart->isVisible());
        EXPECT_FALSE(host.polling);  // stays paused until the window closes
        expectClosingStartsPolling();
    }
}

TEST_F(ChartWindow, WithoutALogSourceOrJidTheRequestGoesUnanswered) {
    window.setLogSource(nullptr);
    host.jid.clear();
    window.LogName = "log1h";
    window.ValueKind = "humi";
    window.show();
    EXPECT_TRUE(showsMessage("Brak odpowiedzi od \"\" dla komendy \"at+log1h=humi\"!"));
    expectClosingStartsPolling();
}

TEST_F(ChartWindow, ShowsTheChartDrawnByTheChartService) {
    charttest::ChartServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    setBaseUrl(service.baseUrl());
    open("log1h", "temp");
    logs.answer("log1h temp\r\n10:00 21.5\r\n10:01 21.6\r\n10:02 21.4\r\n");
    ASSERT_TRUE(WaitUntil([&] { return window.ImgChart->isVisible(); }))
        << "shown: " << Text(window.LbInfo);
    EXPECT_FALSE(window.LbInfo->isVisible());
    EXPECT_EQ(window.ImgChart->pixmap().size(), QSize(912, 306));
    EXPECT_EQ(window.lastBaseUrl(), service.baseUrl());
    expectClosingStartsPolling();

    // Opening again starts from the beginning: no old image meanwhile.
    open("log12h", "humi");
    EXPECT_FALSE(window.ImgChart->isVisible());
    EXPECT_EQ(logs.requests.back().second, "at+log12h=humi");
    expectClosingStartsPolling();
}

TEST_F(ChartWindow, DownloadOutcomesShowTheirMessages) {
    ScriptedPeer notFound([](QTcpSocket& s, const QByteArray&) {
        s.write(
            "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nNie ma takiej strony.\n");
        s.disconnectFromHost();
    });
    ASSERT_TRUE(notFound.listening());
    quint16 closedPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const std::string peerBase =
        "http://127.0.0.1:" + std::to_string(notFound.port()) + "/chart/remote-temp/";
    const std::string deadBase = "http://127.0.0.1:" + std::to_string(closedPort) + "/chart/x/";
    const struct {
        std::string base;
        bool tmpIsAFile;
        std::string message;
    } cases[] = {
        {peerBase, false, "Nieprawidłowy plik wykresu \"tmp/chart.jpg\"!"},
        {deadBase, false, "Wystąpił błąd pobierania pliku z adresu: \"" + deadBase + "\"!"},
        {"http://nonexistent.invalid/chart/x/", false,
         "Wystąpił błąd pobierania pliku z adresu: \"http://nonexistent.invalid/chart/x/\"!"},
        {peerBase, true, "Brak pliku \"tmp/chart.jpg\"!"},
    };
    for (const auto& c : cases) {
        TempWorkDir caseDir;
        if (c.tmpIsAFile) std::ofstream("tmp") << "not a directory";
        setBaseUrl(c.base);
        open("log1h", "temp");
        logs.answer("log1h temp\n10:00 1\n10:01 2\n");
        EXPECT_TRUE(showsMessage(c.message)) << c.message << " / shown: " << Text(window.LbInfo);
        EXPECT_FALSE(window.ImgChart->isVisible());
        expectClosingStartsPolling();
    }
}

TEST_F(ChartWindow, ClosingWhileWaitingDropsTheRequestAndTheDownload) {
    // Closed while the log request is pending: a late answer changes nothing.
    open("log1h", "temp");
    auto late = logs.pending;
    const int cancels = logs.cancels;
    expectClosingStartsPolling();
    EXPECT_GT(logs.cancels, cancels);
    late("log1h temp\n10:00 1\n10:01 2\n");
    EXPECT_EQ(Text(window.LbInfo), "Pobieranie wykresu...");

    // Closed while the download waits on a peer that never answers.
    bool asked = false;
    ScriptedPeer silent([&asked](QTcpSocket&, const QByteArray&) { asked = true; });
    setBaseUrl("http://127.0.0.1:" + std::to_string(silent.port()) + "/chart/x/");
    open("log1h", "temp");
    logs.answer("log1h temp\n10:00 1\n10:01 2\n");
    ASSERT_TRUE(WaitUntil([&] { return asked; }));
    EXPECT_TRUE(window.download().running());
    EXPECT_EQ(Text(window.LbInfo), "Pobieranie wykresu...");
    expectClosingStartsPolling();
}

TEST_F(ChartWindow, MessagesArePlainText) {
    host.jid = "<b>x</b>@h/r";
    open("log1h", "temp");
    logs.answer(std::nullopt);
    EXPECT_TRUE(showsMessage("Brak odpowiedzi od \"<b>x</b>@h/r\" dla komendy \"at+log1h=temp\"!"));
    EXPECT_EQ(window.LbInfo->textFormat(), Qt::PlainText);
}

}  // namespace
