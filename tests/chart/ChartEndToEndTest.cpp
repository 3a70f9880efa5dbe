// The chart window end to end with real parts: a private Prosody on
// loopback, the station simulator on a pseudo-terminal, the real program as
// the server copy with a station history written before it starts, the
// chart service as a process, and a client copy in this process whose
// chart buttons are clicked. The server's data maps record only the
// temperature; the client's gauges also chart a kind the server keeps one
// sample of and a kind it never recorded.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "ChartSupport.h"
#include "Clock.h"
#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "ProgramCopies.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "ProsodySuite.h"
#include "StationHistory.h"
#include "StationSim.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "Unit4.h"
#include "WaitUntil.h"
#include "XmppSession.h"

namespace {

constexpr int kBoundMs = 30000;  // generous: sanitizer builds start slowly
const char* kUser = "tarvel";
const char* kPassword = "wykres-hasło";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void WriteMap(const QString& dir, const std::string& lines) {
    QDir(dir).mkpath(QStringLiteral("maps"));
    std::ofstream(QDir(dir).filePath("maps/1_Pogoda.txt").toStdString()) << "Pogoda\n" << lines;
}

// The history of the last 50 minutes the server copy finds on start: a
// temperature a minute rising by 0.1 from 18.0, and one humidity sample.
// Returns the time of the first sample.
std::int64_t WriteHistory(const QString& dir) {
    const std::int64_t now = std::time(nullptr);
    const std::int64_t first = now - now % 60 - 50 * 60;
    StationHistory history(dir, [] { return HistorySettings{}; });
    for (int i = 0; i < 50; ++i) {
        std::vector<Sample> samples{{"temp", 18.0f + 0.1f * static_cast<float>(i)}};
        if (i == 47) samples.push_back({"humi", 55.0f});
        EXPECT_TRUE(history.record(first + 60 * i, samples)) << i;
    }
    EXPECT_FALSE(history.takeMessage().has_value());
    return first;
}

std::string LocalHhMm(std::int64_t t) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

XmppAccount Account(const ProsodyServer& server, const std::string& resource) {
    return ProsodyAccount(server, kUser, kPassword, resource);
}

class ChartEndToEnd : public ProsodySuite<ChartEndToEnd> {
  protected:
    static void SetUpTestSuite() { StartProsody({{kUser, kPassword}}); }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
};

}  // namespace

TEST_F(ChartEndToEnd, ChartButtonsShowTheServersHistoryOrSayWhyNot) {
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    charttest::ChartServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();

    QTemporaryDir serverDir, configHome;
    copies::WriteAccount(serverDir.path(), *server_, kUser, kPassword, configHome.path());
    WriteMap(serverDir.path(), "0;temp;Temperatura;;;C;10;-400\n");
    const std::int64_t first = WriteHistory(serverDir.path());
    copies::ServerCopy serverCopy(QStringLiteral(WIATROWNIK_BINARY), serverDir.path(),
                                  configHome.path(), sim.path());

    // A bare session of the account asks the server copy for the log
    // itself: the history written before the start is what it answers.
    SystemClock clock;
    XmppSession asker(clock);
    std::string serverJid;
    QObject::connect(&asker, &XmppSession::presence,
                     [&](const QString& from, const QString& type, const QString&, const QString&) {
                         if (type.isEmpty() && from.contains(QStringLiteral("/Serwer/")))
                             serverJid = from.toStdString();
                     });
    asker.ConnectToServer(Account(*server_, "Pytajacy"));
    ASSERT_TRUE(WaitUntil([&] { return !serverJid.empty(); }, kBoundMs)) << serverCopy.journal();
    std::optional<std::string> log;
    asker.Request(serverJid, "at+log1h=temp", [&](XMPP::RequestResult r, const std::string& body) {
        log = r == XMPP::RequestResult::Answered ? body : "(no answer)";
    });
    ASSERT_TRUE(WaitUntil([&] { return log.has_value(); }, kBoundMs));
    EXPECT_EQ(log->rfind("log1h temp\n", 0), 0u) << *log;
    EXPECT_TRUE(Has(*log, "\n" + LocalHhMm(first) + " 18\n")) << *log;
    EXPECT_TRUE(Has(*log, "\n" + LocalHhMm(first + 60 * 49) + " 22.9")) << *log;
    asker.Leave();

    // The client copy, as --connect xmpp --remote auto starts it, with the
    // chart service's address and gauges charting three kinds.
    TempWorkDir clientDir;
    const QString clientPath = QString::fromStdString(clientDir.path());
    copies::WriteAccount(clientPath, *server_, kUser, kPassword, configHome.path(),
                         "[Chart]\nurl=" + service.baseUrl() + "\n");
    WriteMap(clientPath,
             "0;temp;Temperatura;;log1h,log12h;C;10;-400\n"
             "2;humi;Wilgotnosc;;log1h;%;10;0\n"
             "4;wind;Wiatr;;log1h;m/s;10;0\n");
    ProgramObjects program;
    FakeComPort noPort;
    FakeDialogs dialogs;
    // The chart window opens as a user sees it; the test closes it.
    dialogs.answerModal = [](QDialog& dialog) {
        dialog.show();
        return 0;
    };
    TForm1 client(program, noPort, dialogs);
    client.FormActivate();
    client.service().setRemoteChoice("auto");
    client.XMPPMode->trigger();
    ASSERT_TRUE(WaitUntil([&] { return client.PlRemoteJID->caption().toStdString() == serverJid; },
                          kBoundMs))
        << client.PlRemoteJID->caption().toStdString() << "\n"
        << serverCopy.journal();
    Gauge* gauges = client.monitors[0].gauges.data();
    ASSERT_GE(client.monitors[0].gauges.size(), 3u);
    // The chart buttons show once the first values have come.
    ASSERT_TRUE(WaitUntil([&] { return !gauges[0].chartButton1->isHidden(); }, kBoundMs));
    ASSERT_TRUE(client.Timer1->isActive());
    TFmChart& chart = *client.FmChart;

    // Clicks a chart button and waits until the window has said its last
    // word; then closes it, after which polling runs again.
    auto Click = [&](QPushButton* button, const std::string& caption, auto&& finished) {
        SCOPED_TRACE(caption);
        ASSERT_NE(button, nullptr);
        const std::size_t opened = dialogs.modals.size();
        button->click();
        ASSERT_EQ(dialogs.modals.size(), opened + 1);
        EXPECT_EQ(dialogs.modals.back(), &chart);
        EXPECT_FALSE(client.Timer1->isActive()) << "polling pauses while the chart works";
        EXPECT_EQ(chart.windowTitle().toStdString(), caption);
        EXPECT_TRUE(WaitUntil(finished, kBoundMs)) << chart.LbInfo->text().toStdString() << "\n"
                                                   << serverCopy.journal();
        chart.reject();
        EXPECT_TRUE(client.Timer1->isActive()) << "closing starts polling again";
    };
    auto Message = [&](const std::string& text) {
        return [&chart, text] {
            return chart.LbInfo->isVisible() && chart.LbInfo->text().toStdString() == text &&
                   !chart.ImgChart->isVisible();
        };
    };

    // The temperature: a real chart drawn by the chart service.
    QFile::remove(QStringLiteral("tmp/chart.jpg"));
    Click(gauges[0].chartButton1, "Wykres temperatury z ostatniej godziny",
          [&] { return chart.ImgChart->isVisible(); });
    EXPECT_FALSE(chart.LbInfo->isVisible());
    const QPixmap shown = chart.ImgChart->pixmap();
    EXPECT_EQ(shown.size(), QSize(912, 306));
    QImage saved;
    ASSERT_TRUE(saved.load(QStringLiteral("tmp/chart.jpg"), "JPEG"));
    EXPECT_EQ(saved.size(), QSize(912, 306));
    // Not a blank picture: the line and the axes are darker than the
    // background.
    int dark = 0;
    for (int y = 0; y < saved.height(); y += 2)
        for (int x = 0; x < saved.width(); x += 2) dark += qGray(saved.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);

    // The twelve hours of the same kind: ten-minute averages, still a chart.
    Click(gauges[0].chartButton2, "Wykres temperatury z ostatnich 12 godzin",
          [&] { return chart.ImgChart->isVisible(); });

    // A kind the server never recorded.
    Click(gauges[2].chartButton1, "Wykres z ostatniej godziny", Message("Wykres niedostępny!"));
    // A kind with one sample.
    Click(gauges[1].chartButton1, "Wykres wilgotności powietrza z ostatniej godziny",
          Message("Wykres zostanie wygenerowany po odebraniu minimum dwóch logów."));

    // A server copy that stops answering (held, so it stays in the roster):
    // the message names its JID and the command.
    ASSERT_EQ(::kill(static_cast<pid_t>(serverCopy.pid()), SIGSTOP), 0);
    Click(gauges[0].chartButton1, "Wykres temperatury z ostatniej godziny",
          Message("Brak odpowiedzi od \"" + serverJid + "\" dla komendy \"at+log1h=temp\"!"));
    ASSERT_EQ(::kill(static_cast<pid_t>(serverCopy.pid()), SIGCONT), 0);

    // A server copy that has ended is forgotten: no JID to ask.
    serverCopy.Stop();
    ASSERT_TRUE(WaitUntil([&] { return client.PlRemoteJID->caption().isEmpty(); }, kBoundMs));
    Click(gauges[0].chartButton2, "Wykres temperatury z ostatnich 12 godzin",
          Message("Brak odpowiedzi od \"\" dla komendy \"at+log12h=temp\"!"));
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
}
