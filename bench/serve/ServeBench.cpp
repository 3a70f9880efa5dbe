// serve_bench: the CPU one served state request costs a headless serving
// copy (--headless --connect serial --serve, the station simulator at 9600
// baud sending constant values, Prosody on loopback), asked by a client
// four times a second for 60 s, beside the floor measured at the same
// time: a bare client of plain POSIX calls polling a simulator of its own
// at the same pace. The copy's CPU comes from its threads' run times
// (/proc/PID/task/*/schedstat, to the ns) and, for comparison,
// /proc/PID/stat. Exits 1 when the goal is missed, 2 when something did
// not start.
#include <QCoreApplication>
#include <cstdio>

#include "BareClient.h"
#include "BenchSupport.h"
#include "ProcStat.h"
#include "Serving.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kSeconds = 60;
constexpr int kPollMs = 250;
constexpr double kGoal = 2.0;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::CopyAndFloorStations stations(kBaud);
    if (!stations.start()) return 2;
    bench::ServingSetup serving;
    std::string error;
    if (!serving.start(stations.copyPty, kBaud, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    serving.pace(kPollMs);
    bench::RunFor(2000);  // settled

    bench::BareClient floor;
    if (!floor.start(stations.floorPty, kBaud, kSeconds, kPollMs)) {
        std::fprintf(stderr, "the bare client did not start\n");
        return 2;
    }
    const pid_t pid = serving.pid();
    const double cpu0 = bench::CpuMsOf(pid);
    const double precise0 = bench::CpuMsPreciseOf(pid);
    const int answered0 = serving.answered();
    const int exchanges0 = stations.copy.commands();
    bench::RunFor(kSeconds * 1000);
    const double cpu = bench::CpuMsOf(pid) - cpu0;
    const double precise = bench::CpuMsPreciseOf(pid) - precise0;
    const int answered = serving.answered() - answered0;
    const int exchanges = stations.copy.commands() - exchanges0;
    serving.stopPacing();
    const bench::BareRun bare = floor.finish();
    if (cpu0 < 0 || answered <= 0 || !bare.ran || bare.polls <= 0) {
        std::fprintf(stderr, "no figures: %d answered, bare client %d polls\n", answered,
                     bare.polls);
        return 2;
    }

    const double perRequest = cpu / answered;
    const double floorPerPoll = bare.cpuMs / bare.polls;
    const bench::JudgedCpu judged = bench::JudgeCpu(cpu, precise0, precise);
    const double ratio = judged.ms / answered / floorPerPoll;
    std::printf("CPU a served state request, %d s at 4 requests/s, %d baud, Prosody on loopback\n",
                kSeconds, kBaud);
    std::printf(
        "  headless serving copy  %.3f ms a request (%d answered, %d missed, %d exchanges, "
        "%.0f ms)\n",
        perRequest, answered, serving.unanswered(), exchanges, cpu);
    std::printf("  bare client floor      %.3f ms a poll (%d polls, %.1f ms)\n", floorPerPoll,
                bare.polls, bare.cpuMs);
    std::printf("  (to the ns: %.3f ms a request, %.2f x the floor)\n", precise / answered,
                precise / answered / floorPerPoll);
    std::printf("  ratio                  %.2f x the floor (%s)\n", ratio, judged.how());
    std::printf("  goal: ≤ %.0f × the floor: %s\n", kGoal, ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
