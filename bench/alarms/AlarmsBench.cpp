// alarms_bench: what the alarms cost a headless serving copy, in two parts.
//
// Latency: the station simulator (--verbose, its outdoor temperature
// pinned through its control file) drives a serving copy whose Alarmy.ini
// holds 40 frost alarms half a degree apart; each step lowers the
// temperature past the next limit. Timed from the moment the simulator
// starts sending the state packet that carries the crossing value to the
// moment the phone (an XMPP session in this process, on the same Prosody)
// has the alarm's line. Goal: p99 <= 50 ms.
//
// CPU: three serving copies at once, pinned to the same CPU, each on a
// simulator with constant values, each asked by its client four times a
// second in six rounds of 10 s; one with 64 alarms defined, two with none.
// The ratio is judged over the whole run (the rounds' ratios and their
// median beside it); the two copies with none give the noise. Goal: CPU a poll with 64 alarms
// <= 1.02 x the same copy with none.
//
// Exits 1 when a goal is missed, 2 when something did not start. Runs
// about 100 s (three Prosody start-ups, 40 steps of a second, 60 s of CPU).
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ProcStat.h"
#include "ProsodyAccount.h"
#include "Serving.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kSteps = 40;
constexpr double kLatencyGoalMs = 50;
constexpr int kCpuRounds = 6;
constexpr int kCpuRoundSeconds = 10;
constexpr int kPollMs = 250;
constexpr double kCpuGoal = 1.02;

double Limit(int i) {
    return 20.0 - 0.5 * i - 0.25;
}
double StepValue(int i) {
    return 20.0 - 0.5 * (i + 1);
}

// The simulator with a control file; the time the first state packet
// carrying the wanted outdoor value started on the line (the simulator
// reports a packet as it begins to send it, so the serial transfer counts).
class DrivenSimulator {
  public:
    DrivenSimulator() {
        control_ = dir_.filePath(QStringLiteral("control")).toStdString();
        process_.setProgram(QStringLiteral(STATION_SIM));
        process_.setArguments({QStringLiteral("--baud"), QString::number(kBaud),
                               QStringLiteral("--verbose"), QStringLiteral("--control"),
                               QString::fromStdString(control_)});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { take(); });
    }
    ~DrivenSimulator() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    std::string start() {
        set(25);
        process_.start();
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        if (!process_.canReadLine()) return {};
        pty_ = process_.readLine().trimmed().toStdString();
        return pty_;
    }
    void set(double celsius) {
        std::ofstream(control_, std::ios::trunc) << "temp " << celsius << "\n";
        wanted_ = static_cast<int>(std::lround(celsius * 10 + 400));
        sentAt_.reset();
    }
    // When the first packet with the wanted value went out, if it did.
    const std::optional<bench::SteadyClock::time_point>& sentAt() const { return sentAt_; }

  private:
    void take() {
        if (pty_.empty()) return;
        while (process_.canReadLine()) {
            const std::string line = process_.readLine().trimmed().toStdString();
            if (line.rfind("state ", 0) == 0 && line.size() >= 12) {
                const unsigned lo = std::stoul(line.substr(8, 2), nullptr, 16);
                const unsigned hi = std::stoul(line.substr(10, 2), nullptr, 16);
                if (static_cast<int>((lo | (hi << 8)) & 0x3FFF) == wanted_ && !sentAt_)
                    sentAt_ = bench::SteadyClock::now();
            }
        }
    }

    QTemporaryDir dir_;
    std::string control_;
    QProcess process_;
    std::string pty_;
    int wanted_ = -1;
    std::optional<bench::SteadyClock::time_point> sentAt_;
};

// 0: met, 1: missed, 2: could not run.
int Latency() {
    DrivenSimulator sim;
    const std::string pty = sim.start();
    if (pty.empty()) return 2;
    bench::ServingSetup serving;
    serving.moreAccounts = {{"telefon", "telefon-pass"}};
    serving.extraConfig =
        "[Alarms]\nNotify=telefon@localhost\nCheckSeconds=1\n[History]\nEnabled=0\n";
    for (int i = 0; i < kSteps; ++i)
        serving.alarmsIni +=
            "[Mróz " + std::to_string(i) + "]\nKind=temp\nBelow=" + std::to_string(Limit(i)) + "\n";
    std::string error;
    if (!serving.start(pty, kBaud, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    SystemClock clock;
    XmppSession phone(clock);
    int lines = 0;
    bench::SteadyClock::time_point lastLine;
    QObject::connect(&phone, &XmppSession::chatMessage, [&](const QString&, const QString& body) {
        if (body.startsWith(QStringLiteral("Mróz "))) {
            ++lines;
            lastLine = bench::SteadyClock::now();
        }
    });
    phone.ConnectToServer(ProsodyAccount(serving.prosody(), "telefon", "telefon-pass", "telefon"));
    if (!bench::Spin([&] { return phone.SignedIn(); })) {
        std::fprintf(stderr, "the phone did not sign in\n");
        return 2;
    }
    std::vector<double> ms;
    for (int i = 0; i < kSteps; ++i) {
        const int before = lines;
        sim.set(StepValue(i));
        if (!bench::Spin([&] { return lines > before && sim.sentAt(); }, 15000)) {
            std::fprintf(stderr, "step %d: no alarm line\n%s\n", i, serving.journal().c_str());
            return 2;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(lastLine - *sim.sentAt()).count());
    }
    const bench::Figures f = bench::Summary(ms);
    const bool met = f.p99 <= kLatencyGoalMs;
    std::printf(
        "station reading -> phone's message through Prosody, %d alarms: median %.1f ms, "
        "p99 %.1f ms\n",
        kSteps, f.median, f.p99);
    std::printf(
        "goal: the station's reading -> the phone's message through Prosody: "
        "p99 <= 50 ms: %s\n",
        met ? "met" : "MISSED");
    return met ? 0 : 1;
}

int Cpu() {
    // Three like simulators with constant values, one a copy: a simulator
    // that reports its traffic (--verbose) would make its copy unlike the others.
    const QStringList args{QStringLiteral("--baud"), QString::number(kBaud),
                           QStringLiteral("--constant")};
    bench::Simulator sims[3] = {bench::Simulator(args), bench::Simulator(args),
                                bench::Simulator(args)};
    std::string ptys[3];
    for (int i = 0; i < 3; ++i) {
        ptys[i] = sims[i].start();
        if (ptys[i].empty()) {
            std::fprintf(stderr, "station-sim did not start\n");
            return 2;
        }
    }
    const int cpu = bench::SharedCpu();
    bench::ServingSetup none;
    bench::ServingSetup twin;
    bench::ServingSetup many;
    none.extraConfig = twin.extraConfig = many.extraConfig = "[History]\nEnabled=0\n";
    none.cpu = twin.cpu = many.cpu = cpu;
    for (int i = 0; i < 64; ++i)
        many.alarmsIni += "[Alarm " + std::to_string(i) + "]\nKind=" + (i % 2 ? "temp" : "humi") +
                          "\n" + (i % 3 ? "Above" : "Below") + "=" + std::to_string(i) +
                          "\nHysteresis=1\nHoldSeconds=30\nRepeatMinutes=5\n";
    std::string error;
    if (!many.start(ptys[2], kBaud, error) || !none.start(ptys[0], kBaud, error) ||
        !twin.start(ptys[1], kBaud, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    bench::ServingSetup* copies[] = {&none, &twin, &many};
    for (bench::ServingSetup* c : copies) c->pace(kPollMs);
    bench::RunFor(2000);
    std::vector<double> ratios, noises;
    double per[3] = {};
    int answered[3] = {};
    double sumMs[3] = {};
    int sumAnswered[3] = {};
    for (int round = 0; round < kCpuRounds; ++round) {
        double cpu0[3];
        int answered0[3];
        for (int i = 0; i < 3; ++i) {
            cpu0[i] = bench::CpuMsPreciseOf(copies[i]->pid());
            answered0[i] = copies[i]->answered();
        }
        bench::RunFor(kCpuRoundSeconds * 1000);
        for (int i = 0; i < 3; ++i) {
            const double used = bench::CpuMsPreciseOf(copies[i]->pid()) - cpu0[i];
            answered[i] = copies[i]->answered() - answered0[i];
            if (cpu0[i] < 0 || answered[i] <= 0) {
                std::fprintf(stderr, "no figures\n");
                return 2;
            }
            per[i] = used / answered[i];
            sumMs[i] += used;
            sumAnswered[i] += answered[i];
        }
        const double perNone =
            (per[0] * answered[0] + per[1] * answered[1]) / (answered[0] + answered[1]);
        ratios.push_back(per[2] / perNone);
        noises.push_back(bench::Spread(per[1] / per[0]));
        std::printf(
            "serving copy, CPU a poll, round %d: no alarms %.3f and %.3f ms (%d and %d polls), "
            "64 alarms %.3f ms (%d polls), ratio %.3f\n",
            round + 1, per[0], per[1], answered[0], answered[1], per[2], answered[2],
            ratios.back());
    }
    for (bench::ServingSetup* c : copies) c->stopPacing();
    const double ratio =
        (sumMs[2] / sumAnswered[2]) / ((sumMs[0] + sumMs[1]) / (sumAnswered[0] + sumAnswered[1]));
    const double noise = bench::Spread((sumMs[1] / sumAnswered[1]) / (sumMs[0] / sumAnswered[0]));
    const bool met = ratio <= kCpuGoal;
    std::printf(
        "serving copies on CPU %d, %d rounds of %d s: ratio %.3f over the run (median of the "
        "rounds' ratios %.3f); two copies with none differ by %.3f over the run, %.3f in the "
        "median round (the measurement's noise here)\n",
        cpu, kCpuRounds, kCpuRoundSeconds, ratio, bench::Median(ratios), noise,
        bench::Median(noises));
    std::printf("goal: a serving copy with 64 alarms: CPU a poll <= 1.02 x none: %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int latency = Latency();
    const int cpu = Cpu();
    if (latency == 2 || cpu == 2) return 2;
    return latency || cpu ? 1 : 0;
}
