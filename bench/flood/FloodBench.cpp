// flood_bench: a client asking the serving copy for the state once a second
// (--headless --connect serial --serve, the station simulator at 9600 baud,
// Prosody on loopback), first alone for 25 s, then for 25 s beside twenty
// more clients of the account that each send "at+X1" twice a second, a
// relay the station never answers (--ignore X1), so that every one that
// reaches the line holds it for the whole first-byte wait. It prints the
// honest client's median and 99th percentile round trip in both runs (25
// answers each: the p99 is the slowest), the state exchanges a second and
// the commands that reached the station. Each relay that reaches the line
// holds it for its whole first-byte wait (1000 ms), and a state query waits
// out the rest of the one on the wire before its exchange goes next, so
// under attack the p99 comes near that wait. Exits 1 when the goal is
// missed, 2 when something did not start. About 60 s.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Clock.h"
#include "Serving.h"
#include "Station.h"
#include "XmppSession.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kSeconds = 25;
constexpr int kFlooders = 20;
constexpr int kFloodEveryMs = 1000 / (2 * kFlooders);  // two a second each, in turn
constexpr double kFactor = 3.0;

struct Run {
    bench::Figures figures;
    int answered = 0;
    int missed = 0;
    double statesPerSecond = 0;
    int commands = 0;
};

// The honest client's figures over kSeconds.
Run Measure(bench::ServingSetup& serving, bench::Simulator& sim) {
    serving.clearRoundTrips();
    const int answered0 = serving.answered();
    const int missed0 = serving.unanswered();
    const int states0 = sim.states();
    const int commands0 = sim.commands();
    bench::RunFor(kSeconds * 1000);
    Run run;
    run.answered = serving.answered() - answered0;
    run.missed = serving.unanswered() - missed0;
    run.statesPerSecond = static_cast<double>(sim.states() - states0) / kSeconds;
    run.commands = sim.commands() - commands0;
    if (!serving.roundTrips().empty()) run.figures = bench::Summary(serving.roundTrips());
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::Simulator sim({QStringLiteral("--baud"), QString::number(kBaud),
                          QStringLiteral("--verbose"), QStringLiteral("--ignore"),
                          QStringLiteral("X1")});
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
    bench::RunFor(2000);  // settled
    const Run alone = Measure(serving, sim);

    SystemClock clock;
    std::vector<std::unique_ptr<XmppSession>> flooders;
    for (int i = 0; i < kFlooders; ++i) {
        flooders.push_back(std::make_unique<XmppSession>(clock));
        flooders.back()->ConnectToServer(serving.account("Klient/bench/zalew" + std::to_string(i)));
    }
    const bool signedIn = bench::Spin([&] {
        for (const auto& f : flooders)
            if (!f->SignedIn()) return false;
        return true;
    });
    if (!signedIn) {
        std::fprintf(stderr, "the flooding clients did not sign in\n");
        return 2;
    }
    int sent = 0;
    QTimer flood;
    flood.setTimerType(Qt::PreciseTimer);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        XmppSession& f = *flooders[static_cast<std::size_t>(sent++ % kFlooders)];
        f.Engine().SendMessageStanza(serving.serverJid(), "", "at+X1", "chat");
    });
    flood.start(kFloodEveryMs);
    bench::RunFor(3000);  // the line's queue full
    const Run attacked = Measure(serving, sim);
    flood.stop();
    serving.stopPacing();
    if (alone.answered == 0 || attacked.answered == 0) {
        std::fprintf(stderr, "no figures: %d answered alone, %d under attack\n", alone.answered,
                     attacked.answered);
        return 2;
    }

    std::printf(
        "a client asking at+state? once a second, %d s alone, then %d s beside %d clients\n"
        "each sending a relay the station never answers twice a second; serving copy,\n"
        "station simulator at %d baud, Prosody on loopback\n",
        kSeconds, kSeconds, kFlooders, kBaud);
    std::printf("  %-14s %9s %7s %9s %9s %10s %8s\n", "", "answered", "missed", "p50 ms", "p99 ms",
                "states/s", "commands");
    for (const auto& [name, r] : {std::pair<const char*, const Run&>{"alone", alone},
                                  std::pair<const char*, const Run&>{"under attack", attacked}})
        std::printf("  %-14s %9d %7d %9.1f %9.1f %10.2f %8d\n", name, r.answered, r.missed,
                    r.figures.median, r.figures.p99, r.statesPerSecond, r.commands);
    const bool met = attacked.figures.p99 <= kFactor * alone.figures.p99;
    std::printf("goal: p99 under attack <= 3 x p99 without it: %.1f ms <= %.1f ms: %s\n",
                attacked.figures.p99, kFactor * alone.figures.p99, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
