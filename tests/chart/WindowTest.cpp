// The chart window as a view of a chart job, on Qt's offscreen platform:
// it starts the job when shown and stops it when closed, shows the job's
// message as plain text, and decodes and shows the image the job has (the
// real chart service's, or bytes that are no JPEG).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <fstream>

#include "ChartFakes.h"
#include "ChartSupport.h"
#include "TempWorkDir.h"
#include "Unit4.h"

using charttest::FakeChartHost;
using charttest::FakeLogSource;
using charttest::ScriptedPeer;
using charttest::WaitUntil;

namespace {

const std::string kLogs = "log1h temp\r\n10:00 21.5\r\n10:01 21.6\r\n10:02 21.4\r\n";

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

class ChartWindow : public ::testing::Test {
  protected:
    void SetUp() override { job.setLogSource(&logs); }
    void TearDown() override { window.close(); }

    void setBaseUrl(const std::string& url) {
        std::ofstream("Konfiguracja.ini") << "[Chart]\nurl=" << url << "\n";
    }
    // Opens the window for a chart and checks the state while it waits.
    void open(const std::string& logName, const std::string& kind) {
        window.LogName = logName;
        window.ValueKind = kind;
        window.show();
        ASSERT_EQ(job.state(), chart::ChartJob::State::AskingLog);
        ASSERT_EQ(Text(window.LbInfo), "Pobieranie wykresu...");
        ASSERT_TRUE(window.LbInfo->isVisible());
        ASSERT_FALSE(window.ImgChart->isVisible());
    }
    bool showsMessage(const std::string& text) {
        return WaitUntil([&] { return window.LbInfo->isVisible() && Text(window.LbInfo) == text; });
    }
    void expectClosingStopsTheJob() {
        window.close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(job.state(), chart::ChartJob::State::Idle);
        EXPECT_TRUE(host.polling);
    }

    TempWorkDir dir;
    FakeLogSource logs;
    FakeChartHost host;
    chart::ChartJob job{host};
    TFmChart window{job};
};

}  // namespace

TEST_F(ChartWindow, ShowingStartsTheJobForItsPropertiesAndClosingStopsIt) {
    open("log12h", "press");
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Wykres ciśnienia atmosferycznego z ostatnich 12 godzin"));
    ASSERT_EQ(logs.requests.size(), 1u);
    EXPECT_EQ(logs.requests[0].second, "at+log12h=press");
    EXPECT_FALSE(host.polling);
    expectClosingStopsTheJob();
}

TEST_F(ChartWindow, ShowsTheJobsMessageAsPlainText) {
    host.jid = "<b>x</b>@h/r";
    open("log1h", "temp");
    logs.answer(std::nullopt);
    EXPECT_TRUE(showsMessage("Brak odpowiedzi od \"<b>x</b>@h/r\" dla komendy \"at+log1h=temp\"!"));
    EXPECT_EQ(window.LbInfo->textFormat(), Qt::PlainText);
    EXPECT_FALSE(window.ImgChart->isVisible());
    expectClosingStopsTheJob();
}

TEST_F(ChartWindow, ShowsTheChartDrawnByTheChartService) {
    charttest::ChartServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    setBaseUrl(service.baseUrl());
    open("log1h", "temp");
    logs.answer(kLogs);
    ASSERT_TRUE(WaitUntil([&] { return window.ImgChart->isVisible(); }))
        << "shown: " << Text(window.LbInfo);
    EXPECT_FALSE(window.LbInfo->isVisible());
    EXPECT_EQ(window.ImgChart->pixmap().size(), QSize(912, 306));
    expectClosingStopsTheJob();

    // Opening again starts from the beginning: no old image meanwhile.
    open("log12h", "humi");
    EXPECT_FALSE(window.ImgChart->isVisible());
    EXPECT_EQ(logs.requests.back().second, "at+log12h=humi");
    expectClosingStopsTheJob();
}

TEST_F(ChartWindow, BytesThatAreNoJpegSaySo) {
    ScriptedPeer notFound([](QTcpSocket& s, const QByteArray&) {
        s.write(
            "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nNie ma takiej strony.\n");
        s.disconnectFromHost();
    });
    ASSERT_TRUE(notFound.listening());
    setBaseUrl("http://127.0.0.1:" + std::to_string(notFound.port()) + "/chart/remote-temp/");
    open("log1h", "temp");
    logs.answer(kLogs);
    EXPECT_TRUE(showsMessage("Nieprawidłowy plik wykresu \"tmp/chart.jpg\"!"))
        << "shown: " << Text(window.LbInfo);
    EXPECT_EQ(job.state(), chart::ChartJob::State::Ready);
    EXPECT_FALSE(window.ImgChart->isVisible());
    expectClosingStopsTheJob();
}
