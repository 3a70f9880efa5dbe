// memory_bench: the memory of the station program serving as on the station
// PC (wiatrownik-station --connect serial --serve, the station simulator at
// 9600 baud, Prosody and mosquitto on loopback, the web page and MQTT on)
// asked by a client once a second, as a client copy does, and its page
// fetched every 10 s, for ten minutes: its resident set (VmRSS) after one
// minute and at the end, and its proportional set (Pss of smaps_rollup).
// The goals: at most 20 MB at the end (and the older 32 MB), flat (at most
// 1 MB more than after the first minute). scripts/bench.sh runs it last, on
// its own; `--minutes N` shortens it for a try by hand. Exits 1 when a goal
// is missed, 2 when something did not start or the copy died.
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchSupport.h"
#include "ChildProcess.h"
#include "MosquittoBroker.h"
#include "ProcStat.h"
#include "Serving.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr double kGoalMb = 20;
constexpr double kOldGoalMb = 32;
constexpr double kFlatMb = 1;

// SIGTERM or SIGINT (CI stopping early) ends the wait, so that the copy,
// the simulator and Prosody are stopped on the way out.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Runs the event loop for `ms`; false when a signal came first.
bool Wait(int ms) {
    const auto t0 = bench::SteadyClock::now();
    bench::Spin([&] { return g_stop != 0 || bench::MsSince(t0) >= ms; }, ms + 1000);
    return g_stop == 0;
}

double Mb(long kb) {
    return static_cast<double>(kb) / 1024.0;
}

// Asks the page at 127.0.0.1:port for / and counts the answers that came.
class PageReader {
  public:
    explicit PageReader(int port) : port_(port) {
        QObject::connect(&socket_, &QTcpSocket::connected, [this] {
            socket_.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            if (socket_.readAll().contains("200 OK") && !counted_) {
                counted_ = true;
                ++answered_;
            }
        });
    }
    void ask() {
        socket_.abort();
        counted_ = false;
        socket_.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
    }
    int answered() const { return answered_; }

  private:
    int port_;
    QTcpSocket socket_;
    bool counted_ = false;
    int answered_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    int minutes = 10;
    if (argc == 3 && std::strcmp(argv[1], "--minutes") == 0) minutes = std::atoi(argv[2]);
    if (minutes < 2) minutes = 2;

    bench::Simulator sim({QStringLiteral("--baud"), QString::number(kBaud)});
    const std::string pty = sim.start();
    if (pty.empty()) {
        std::fprintf(stderr, "station-sim did not start\n");
        return 2;
    }
    std::string error;
    MosquittoBroker broker;
    const int webPort = testproc::FreeLoopbackPort();
    if (!broker.Start(error) || webPort <= 0) {
        std::fprintf(stderr, "mosquitto or a free port: %s\n", error.c_str());
        return 2;
    }
    const std::string feeds = "[Web]\nEnabled=1\nListen=127.0.0.1:" + std::to_string(webPort) +
                              "\n[Mqtt]\nEnabled=1\nHost=" + broker.host() +
                              "\nPort=" + std::to_string(broker.port()) + "\nTLS=0\n";
    bench::ServingSetup serving;
    if (!serving.start(pty, kBaud, error, QStringLiteral(STATION_EXE), feeds)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (!bench::Spin(
            [&] { return serving.journal().find("MQTT connected to ") != std::string::npos; })) {
        std::fprintf(stderr, "the copy did not reach mosquitto: %s\n", serving.journal().c_str());
        return 2;
    }
    PageReader page(webPort);
    page.ask();
    if (!bench::Spin([&] { return page.answered() > 0; })) {
        std::fprintf(stderr, "the copy's page did not answer\n");
        return 2;
    }
    QTimer pageTimer;
    QObject::connect(&pageTimer, &QTimer::timeout, [&page] { page.ask(); });
    pageTimer.start(10000);
    serving.pace(1000);
    const pid_t pid = serving.pid();
    if (!Wait(60 * 1000)) return 2;
    const long rss1 = bench::RssKbOf(pid);
    const long pss1 = bench::PssKbOf(pid);
    if (!Wait((minutes - 1) * 60 * 1000)) return 2;
    const long rssEnd = bench::RssKbOf(pid);
    const long pssEnd = bench::PssKbOf(pid);
    serving.stopPacing();
    pageTimer.stop();
    if (rss1 < 0 || rssEnd < 0 || serving.answered() == 0) {
        std::fprintf(stderr, "no figures: the copy ended or did not answer\n");
        return 2;
    }

    const bool small = Mb(rssEnd) <= kGoalMb;
    const bool flat = Mb(rssEnd - rss1) <= kFlatMb;
    std::printf(
        "memory of wiatrownik-station serving (XMPP, web page and MQTT on), a request a second, "
        "%d minutes (%d answered, %d missed; page answered %d times)\n",
        minutes, serving.answered(), serving.unanswered(), page.answered());
    std::printf("  after 1 minute    RSS %6.1f MB  PSS %6.1f MB\n", Mb(rss1), Mb(pss1));
    std::printf("  after %2d minutes  RSS %6.1f MB  PSS %6.1f MB\n", minutes, Mb(rssEnd),
                Mb(pssEnd));
    std::printf(
        "  goal: RSS ≤ %.0f MB after %d minutes, flat (≤ %.0f MB more than after 1 "
        "minute): %s\n",
        kOldGoalMb, minutes, kFlatMb, Mb(rssEnd) <= kOldGoalMb && flat ? "met" : "MISSED");
    std::printf(
        "  goal: the station binary, serving with page and MQTT on: RSS ≤ %.0f MB after 10 "
        "minutes, flat: %s%s\n",
        kGoalMb, small && flat ? "met" : "MISSED",
        minutes == 10 ? "" : " (shortened run: not the goal's ten minutes)");
    return small && flat ? 0 : 1;
}
