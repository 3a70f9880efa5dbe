// memory_bench: the memory of a headless serving copy (--headless --connect
// serial --serve, the station simulator at 9600 baud, Prosody on loopback)
// asked by a client once a second, as a client copy does, for ten minutes:
// its resident set (VmRSS) after one minute and at the end, and its
// proportional set (Pss of smaps_rollup). The goal: at most 32 MB at the
// end, and flat (at most 1 MB more than after the first minute). CI runs it
// in the background beside the other work; `--minutes N` shortens it for a
// try by hand. Exits 1 when the goal is missed, 2 when something did not
// start or the copy died.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchSupport.h"
#include "ProcStat.h"
#include "Serving.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr double kGoalMb = 32;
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
    bench::ServingSetup serving;
    std::string error;
    if (!serving.start(pty, kBaud, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    serving.pace(1000);
    const pid_t pid = serving.pid();
    if (!Wait(60 * 1000)) return 2;
    const long rss1 = bench::RssKbOf(pid);
    const long pss1 = bench::PssKbOf(pid);
    if (!Wait((minutes - 1) * 60 * 1000)) return 2;
    const long rssEnd = bench::RssKbOf(pid);
    const long pssEnd = bench::PssKbOf(pid);
    serving.stopPacing();
    if (rss1 < 0 || rssEnd < 0 || serving.answered() == 0) {
        std::fprintf(stderr, "no figures: the copy ended or did not answer\n");
        return 2;
    }

    const bool small = Mb(rssEnd) <= kGoalMb;
    const bool flat = Mb(rssEnd - rss1) <= kFlatMb;
    std::printf(
        "memory of a headless serving copy, a request a second, %d minutes (%d answered, "
        "%d missed)\n",
        minutes, serving.answered(), serving.unanswered());
    std::printf("  after 1 minute    RSS %6.1f MB  PSS %6.1f MB\n", Mb(rss1), Mb(pss1));
    std::printf("  after %2d minutes  RSS %6.1f MB  PSS %6.1f MB\n", minutes, Mb(rssEnd),
                Mb(pssEnd));
    std::printf(
        "  goal: RSS ≤ %.0f MB after %d minutes, flat (≤ %.0f MB more than after 1 "
        "minute): %s\n",
        kGoalMb, minutes, kFlatMb, small && flat ? "met" : "MISSED");
    return small && flat ? 0 : 1;
}
