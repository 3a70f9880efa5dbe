// poll_bench: the CPU one poll costs two copies of the program at once, each
// with --connect serial and 4 polls a second against a station simulator of
// its own at 9600 baud sending constant values, over 60 s: a copy with a
// window (Qt's offscreen platform) and the station program
// `wiatrownik-station`. Beside them, on simulators of their own, two floors
// of plain POSIX calls: a bare client that wakes for every byte of the reply
// (poll, read until the packet is whole) and one that sleeps through the
// reply's wire time and reads it in one call. A copy's CPU comes from its
// threads' run times (/proc/PID/task/*/schedstat, to the ns) and, for
// comparison, /proc/PID/stat. Exits 1 when a goal is missed, 2 when
// something did not start.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "BareClient.h"
#include "BenchSupport.h"
#include "ProcStat.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kSeconds = 60;
constexpr int kPollMs = 250;
constexpr double kWindowGoal = 1.2;   // x the floor that wakes for every byte
constexpr double kStationGoal = 1.5;  // x the floor that reads the reply in one call

// A copy polling its own simulator, and what it cost over the run.
struct Copy {
    bench::CopyAndFloorStations stations{kBaud};
    QTemporaryDir dir;
    QProcess process;
    double cpu0 = 0, precise0 = 0;
    int polls0 = 0;

    bool start(const QString& program, bool window) {
        if (!stations.start()) return false;
        bench::PrepareStationDir(dir.path(), stations.copyPty, kBaud);
        process.setProcessEnvironment(
            bench::CopyEnvironment(dir.filePath(QStringLiteral("config")), window));
        process.setWorkingDirectory(dir.path());
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, {QStringLiteral("--connect"), QStringLiteral("serial")});
        return process.waitForStarted(10000);
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    void mark() {
        cpu0 = bench::CpuMsOf(pid());
        precise0 = bench::CpuMsPreciseOf(pid());
        polls0 = stations.copy.commands();
    }
    // CPU ms a poll since mark(); negative when there are no figures.
    double perPoll(int& polls, const char*& how) {
        const double cpu = bench::CpuMsOf(pid()) - cpu0;
        const double precise = bench::CpuMsPreciseOf(pid()) - precise0;
        polls = stations.copy.commands() - polls0;
        const bench::JudgedCpu judged = bench::JudgeCpu(cpu, precise0, precise);
        how = judged.how();
        return cpu0 < 0 || polls <= 0 ? -1 : judged.ms / polls;
    }
    ~Copy() {
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Copy window, station;
    if (!window.start(QStringLiteral(WIATROWNIK_EXE), true) ||
        !station.start(QStringLiteral(STATION_EXE), false)) {
        std::fprintf(stderr, "a copy did not start\n");
        return 2;
    }
    // Settled: a few seconds of polling before the window opens.
    if (!bench::Spin(
            [&] {
                return window.stations.copy.commands() >= 12 &&
                       station.stations.copy.commands() >= 12;
            },
            20000)) {
        std::fprintf(stderr, "a copy did not poll\n");
        return 2;
    }

    bench::BareClient everyByte, once;
    if (!everyByte.start(window.stations.floorPty, kBaud, kSeconds, kPollMs,
                         bench::Wake::EveryByte) ||
        !once.start(station.stations.floorPty, kBaud, kSeconds, kPollMs, bench::Wake::Once)) {
        std::fprintf(stderr, "a bare client did not start\n");
        return 2;
    }
    window.mark();
    station.mark();
    const auto t0 = bench::SteadyClock::now();
    bench::Spin([&] { return bench::MsSince(t0) >= kSeconds * 1000.0; }, kSeconds * 1000 + 5000);
    int windowPolls = 0, stationPolls = 0;
    const char* windowHow = "";
    const char* stationHow = "";
    const double windowMs = window.perPoll(windowPolls, windowHow);
    const double stationMs = station.perPoll(stationPolls, stationHow);
    const bench::BareRun bareByte = everyByte.finish();
    const bench::BareRun bareOnce = once.finish();
    if (windowMs < 0 || stationMs < 0 || !bareByte.ran || bareByte.polls <= 0 || !bareOnce.ran ||
        bareOnce.polls <= 0) {
        std::fprintf(stderr, "no figures: copies %d and %d polls, bare clients %d and %d polls\n",
                     windowPolls, stationPolls, bareByte.polls, bareOnce.polls);
        return 2;
    }

    const double byteFloor = bareByte.cpuMs / bareByte.polls;
    const double onceFloor = bareOnce.cpuMs / bareOnce.polls;
    const double windowRatio = windowMs / byteFloor;
    const double stationRatio = stationMs / onceFloor;
    std::printf("CPU a poll, %d s at 4 polls/s, %d baud, constant values\n", kSeconds, kBaud);
    std::printf("  copy with a window         %.3f ms a poll (%d polls, %s)\n", windowMs,
                windowPolls, windowHow);
    std::printf("  wiatrownik-station         %.3f ms a poll (%d polls, %s)\n", stationMs,
                stationPolls, stationHow);
    std::printf("  floor, woken every byte    %.3f ms a poll (%d polls)\n", byteFloor,
                bareByte.polls);
    std::printf("  floor, one read a reply    %.3f ms a poll (%d polls)\n", onceFloor,
                bareOnce.polls);
    std::printf("  copy with a window: %.2f x the floor woken every byte\n", windowRatio);
    std::printf("  goal: ≤ %.1f × the floor: %s\n", kWindowGoal,
                windowRatio <= kWindowGoal ? "met" : "MISSED");
    std::printf(
        "  wiatrownik-station: %.2f x the floor woken every byte, %.2f x the floor "
        "with one read a reply\n",
        stationMs / byteFloor, stationRatio);
    std::printf(
        "  goal: CPU a poll of the station binary ≤ 1.5 × a bare client that writes the query, "
        "sleeps through the reply's wire time and reads it in one call: %s\n",
        stationRatio <= kStationGoal ? "met" : "MISSED");
    return windowRatio <= kWindowGoal && stationRatio <= kStationGoal ? 0 : 1;
}
