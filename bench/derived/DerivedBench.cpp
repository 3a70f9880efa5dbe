// derived_bench: the CPU a poll costs the station program with every
// derived value on, against the same run with section Derived all 0. Two
// copies of `wiatrownik-station --connect serial` without derived values
// and one with run side by side, pinned to the same CPU, in five rounds of
// 10 s at 4 polls a second, each on a simulator of its own at 9600 baud with
// the same seed (the same changing values), the same data maps (outdoor
// temperature, humidity and pressure, indoor temperature and a rain
// counter in the last word) and the history on; the copy with derived
// values also has [Station] Altitude, so all seven are computed. A copy's
// CPU comes from its threads' run times (/proc/PID/task/*/schedstat); the
// ratio is judged over the whole run (the rounds' ratios and their median
// beside it), and the two copies without derived values give the noise.
// Exits 1 when the goal is missed, 2 when something did not start.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <vector>

#include "BenchSupport.h"
#include "ProcStat.h"
#include "Rounds.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kRounds = 5;
constexpr int kRoundSeconds = 10;
constexpr double kGoal = 1.05;

struct Copy {
    bench::Simulator sim{{QStringLiteral("--baud"), QString::number(kBaud),
                          QStringLiteral("--seed"), QStringLiteral("7"),
                          QStringLiteral("--verbose")}};
    QTemporaryDir dir;
    QProcess process;
    double cpu0 = 0, precise0 = 0;
    int polls0 = 0;

    bool start(bool derived, int cpu) {
        const std::string pty = sim.start();
        if (pty.empty()) return false;
        bench::PrepareStationDir(dir.path(), pty, kBaud);
        // The indoor humidity's word carries a rain counter instead.
        std::ofstream(QDir(dir.path()).filePath(QStringLiteral("maps/2_Dom.txt")).toStdString())
            << "6;tin;Temperatura;w domu;;C;10;-400\n8;rain;Opad;;;mm;10;0\n";
        std::ofstream(QDir(dir.path()).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
            << "[Web]\nEnabled=0\n"
            << (derived ? "[Station]\nAltitude=120\n"
                        : "[Derived]\ndew=0\nfeels=0\nslp=0\nptend=0\nrain=0\n");
        process.setProcessEnvironment(
            bench::CopyEnvironment(dir.filePath(QStringLiteral("config")), false));
        process.setWorkingDirectory(dir.path());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        bench::PinTo(process, cpu);
        process.start(QStringLiteral(STATION_EXE),
                      {QStringLiteral("--connect"), QStringLiteral("serial")});
        return process.waitForStarted(10000);
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    void mark() {
        cpu0 = bench::CpuMsOf(pid());
        precise0 = bench::CpuMsPreciseOf(pid());
        polls0 = sim.commands();
    }
    double perPoll(int& polls, const char*& how) {
        const double cpu = bench::CpuMsOf(pid()) - cpu0;
        const double precise = bench::CpuMsPreciseOf(pid()) - precise0;
        polls = sim.commands() - polls0;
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
    Copy with, without, twin;
    const int cpu = bench::SharedCpu();
    if (!with.start(true, cpu) || !without.start(false, cpu) || !twin.start(false, cpu)) {
        std::fprintf(stderr, "a copy or a simulator did not start\n");
        return 2;
    }
    if (!bench::Spin(
            [&] {
                return with.sim.commands() >= 12 && without.sim.commands() >= 12 &&
                       twin.sim.commands() >= 12;
            },
            20000)) {
        std::fprintf(stderr, "a copy did not poll\n");
        return 2;
    }
    std::printf(
        "CPU a poll of wiatrownik-station, %d rounds of %d s at 4 polls/s, %d baud, "
        "the copies on CPU %d\n",
        kRounds, kRoundSeconds, kBaud, cpu);
    std::vector<double> ratios, noises;
    double sumMs[3] = {};
    int sumPolls[3] = {};
    for (int round = 0; round < kRounds; ++round) {
        for (Copy* c : {&with, &without, &twin}) c->mark();
        bench::RunFor(kRoundSeconds * 1000);
        int withPolls = 0, withoutPolls = 0, twinPolls = 0;
        const char* withHow = "";
        const char* withoutHow = "";
        const char* twinHow = "";
        const double withMs = with.perPoll(withPolls, withHow);
        const double withoutMs = without.perPoll(withoutPolls, withoutHow);
        const double twinMs = twin.perPoll(twinPolls, twinHow);
        if (withMs <= 0 || withoutMs <= 0 || twinMs <= 0) {
            std::fprintf(stderr, "no figures: %d, %d and %d polls\n", withPolls, withoutPolls,
                         twinPolls);
            return 2;
        }
        const double offMs =
            (withoutMs * withoutPolls + twinMs * twinPolls) / (withoutPolls + twinPolls);
        ratios.push_back(withMs / offMs);
        const double ms[3] = {withMs, withoutMs, twinMs};
        const int polls[3] = {withPolls, withoutPolls, twinPolls};
        for (int i = 0; i < 3; ++i) {
            sumMs[i] += ms[i] * polls[i];
            sumPolls[i] += polls[i];
        }
        noises.push_back(bench::Spread(twinMs / withoutMs));
        std::printf(
            "  round %d: derived values on (7) %.4f ms a poll (%d polls, %s), off "
            "%.4f and %.4f ms: ratio %.3f\n",
            round + 1, withMs, withPolls, withHow, withoutMs, twinMs, ratios.back());
    }
    const double ratio =
        (sumMs[0] / sumPolls[0]) / ((sumMs[1] + sumMs[2]) / (sumPolls[1] + sumPolls[2]));
    const double noise = bench::Spread((sumMs[2] / sumPolls[2]) / (sumMs[1] / sumPolls[1]));
    std::printf(
        "  ratio %.3f over the run (median of the rounds' ratios %.3f); two copies "
        "without differ by %.3f over the run, %.3f in the median round (the "
        "measurement's noise here)\n",
        ratio, bench::Median(ratios), noise, bench::Median(noises));
    std::printf("  goal: CPU a poll with derived values <= 1.05 x without: %s\n",
                ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
