// poll_bench: the CPU one poll costs a copy of the program with a window
// (Qt's offscreen platform, --connect serial, 4 polls a second) against the
// station simulator at 9600 baud sending constant values, over 60 s, beside
// the floor measured at the same time: a bare client of plain POSIX calls
// doing the same exchange on a simulator of its own. The copy's CPU comes
// from its threads' run times (/proc/PID/task/*/schedstat, to the ns) and,
// for comparison, /proc/PID/stat. Exits 1 when the goal is missed, 2 when
// something did not start.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "BareClient.h"
#include "BenchSupport.h"
#include "ProcStat.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kSeconds = 60;
constexpr int kPollMs = 250;
constexpr double kGoal = 1.2;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::CopyAndFloorStations stations(kBaud);
    if (!stations.start()) return 2;

    QTemporaryDir dir;
    bench::PrepareStationDir(dir.path(), stations.copyPty, kBaud);
    QProcess copy;
    copy.setProcessEnvironment(
        bench::CopyEnvironment(dir.filePath(QStringLiteral("config")), true));
    copy.setWorkingDirectory(dir.path());
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(QStringLiteral(WIATROWNIK_EXE),
               {QStringLiteral("--connect"), QStringLiteral("serial")});
    // Settled: a few seconds of polling before the window opens.
    if (!copy.waitForStarted(10000) ||
        !bench::Spin([&] { return stations.copy.commands() >= 12; }, 20000)) {
        std::fprintf(stderr, "the copy did not poll\n");
        return 2;
    }
    const pid_t pid = static_cast<pid_t>(copy.processId());

    bench::BareClient floor;
    if (!floor.start(stations.floorPty, kBaud, kSeconds, kPollMs)) {
        std::fprintf(stderr, "the bare client did not start\n");
        return 2;
    }
    const double cpu0 = bench::CpuMsOf(pid);
    const double precise0 = bench::CpuMsPreciseOf(pid);
    const int polls0 = stations.copy.commands();
    const auto t0 = bench::SteadyClock::now();
    bench::Spin([&] { return bench::MsSince(t0) >= kSeconds * 1000.0; }, kSeconds * 1000 + 5000);
    const double cpu = bench::CpuMsOf(pid) - cpu0;
    const double precise = bench::CpuMsPreciseOf(pid) - precise0;
    const int polls = stations.copy.commands() - polls0;
    const bench::BareRun bare = floor.finish();
    copy.terminate();
    if (!copy.waitForFinished(10000)) copy.kill();
    if (cpu0 < 0 || polls <= 0 || !bare.ran || bare.polls <= 0) {
        std::fprintf(stderr, "no figures: copy %d polls, bare client %d polls\n", polls,
                     bare.polls);
        return 2;
    }

    const double copyPerPoll = cpu / polls;
    const double floorPerPoll = bare.cpuMs / bare.polls;
    const bench::JudgedCpu judged = bench::JudgeCpu(cpu, precise0, precise);
    const double ratio = judged.ms / polls / floorPerPoll;
    std::printf("CPU a poll, %d s at 4 polls/s, %d baud, constant values\n", kSeconds, kBaud);
    std::printf("  copy with a window  %.3f ms a poll (%d polls, %.0f ms, %.3f %% of a core)\n",
                copyPerPoll, polls, cpu, cpu * 100.0 / (kSeconds * 1000.0));
    std::printf("  bare client floor   %.3f ms a poll (%d polls, %.1f ms)\n", floorPerPoll,
                bare.polls, bare.cpuMs);
    std::printf("  (to the ns: %.3f ms a poll, %.2f x the floor)\n", precise / polls,
                precise / polls / floorPerPoll);
    std::printf("  ratio               %.2f x the floor (%s)\n", ratio, judged.how());
    std::printf("  goal: ≤ %.1f × the floor: %s\n", kGoal, ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
