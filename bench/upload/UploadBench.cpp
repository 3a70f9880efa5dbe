// The uploads' cost to the station's polling: three copies of the station
// program side by side, each on a simulator of its own, one with all five
// networks on at their minimum intervals (stand-ins on loopback: HTTPS for
// WU, PWSweather, WOW and Windy, which hangs; APRS-IS for CWOP), and two
// with uploads off, all three pinned to the same CPU. From 5 s after the
// ports opened (so the hang's deadline and the second WU and PWSweather
// uploads fall in the run), eight rounds of 15 s each count the polls (the
// simulators) and each copy's CPU to the ns (the scheduler's count of every
// thread). The CPU a poll is judged over the whole run: the uploads come in
// bursts (a TLS handshake each), so a median of the rounds would leave out
// just the rounds that hold them; the rounds' ratios and their median are
// shown beside it, and the two copies without uploads give the noise. The
// uploads' own CPU (the copy's CPU beyond what its polls cost the copies
// without uploads) is shown an upload and against what the goal leaves.
// Exits 1 when the goal is missed, 2 when it cannot run. Takes about 130 s.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PasswordStore.h"
#include "ProcStat.h"
#include "Rounds.h"
#include "StandIns.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kWarmMs = 5000;
constexpr int kRounds = 8;
constexpr int kRoundMs = 15000;
constexpr double kGoal = 1.02;

struct Copy {
    QTemporaryDir dir;
    bench::Simulator sim{
        {QStringLiteral("--baud"), QString::number(kBaud), QStringLiteral("--verbose")}};
    QProcess process;
    std::string journal;
    int states0 = 0;
    double cpu0 = 0;
    int states = 0;
    double cpuMs = 0;
    int allStates = 0;
    double allCpuMs = 0;

    bool start(const std::string& uploads, int cpu) {
        const std::string pty = sim.start();
        if (pty.empty()) return false;
        bench::PrepareStationDir(dir.path(), pty, kBaud);
        std::ofstream(dir.filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
            << "[Main]\nPathToDataMaps=maps/\n[Web]\nEnabled=0\n[History]\nEnabled=0\n"
            << uploads;
        process.setProcessEnvironment(
            bench::CopyEnvironment(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), false));
        process.setWorkingDirectory(dir.path());
        bench::PinTo(process, cpu);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { journal += process.readAllStandardError().toStdString(); });
        process.start(QStringLiteral(STATION_BINARY),
                      {QStringLiteral("--connect"), QStringLiteral("serial")});
        return process.waitForStarted(10000);
    }
    bool opened() const {
        return journal.find("serial port ") != std::string::npos &&
               journal.find(" opened") != std::string::npos;
    }
    void mark() {
        states0 = sim.states();
        cpu0 = bench::CpuMsPreciseOf(static_cast<pid_t>(process.processId()));
    }
    void measure() {
        states = sim.states() - states0;
        cpuMs = bench::CpuMsPreciseOf(static_cast<pid_t>(process.processId())) - cpu0;
        allStates += states;
        allCpuMs += cpuMs;
    }
    bool measured() const { return states > 0 && cpuMs > 0; }
    double perPoll() const { return cpuMs / states; }
    ~Copy() {
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    if (!standin::MakeCertificate(work.path())) {
        std::fprintf(stderr, "upload_bench: openssl could not make the test certificate\n");
        return 2;
    }
    standin::HttpsStandIn https(work.path());
    standin::AprsStandIn aprs;
    https.answer("/windy", {200, "", true});
    const std::string cert = work.filePath(QStringLiteral("cert.pem")).toStdString();
    std::string uploads = "[Station]\nLatitude=52.2297\nLongitude=21.0122\n";
    const char* paths[] = {"/wu", "/pws", "/wow", "/windy"};
    const char* sections[] = {"WU", "PWSweather", "WOW", "Windy"};
    for (int i = 0; i < 4; ++i) {
        const secret::SecretResult key = secret::PasswordStore().protect("bench-key");
        if (!key.ok()) {
            std::fprintf(stderr, "upload_bench: %s\n", key.message.c_str());
            return 2;
        }
        uploads += std::string("[Upload.") + sections[i] + "]\nEnabled=1\nStationId=B" +
                   std::to_string(i) + "\nKey=" + key.value + "\nUrl=" + https.url(paths[i]) +
                   "\nCAFile=" + cert + "\n";
    }
    uploads += "[Upload.CWOP]\nEnabled=1\nStationId=CW0001\nHost=127.0.0.1\nPort=" +
               std::to_string(aprs.serverPort()) + "\n";

    Copy on, off, twin;
    const int cpu = bench::SharedCpu();
    // A second copy without uploads shows how far two like copies differ on
    // this machine; the baseline is the two together.
    if (!on.start(uploads, cpu) || !off.start({}, cpu) || !twin.start({}, cpu)) {
        std::fprintf(stderr, "upload_bench: a copy or its simulator did not start\n");
        return 2;
    }
    if (!bench::Spin([&] { return on.opened() && off.opened() && twin.opened(); }, 20000)) {
        std::fprintf(stderr, "upload_bench: the ports did not open\n%s%s", on.journal.c_str(),
                     off.journal.c_str());
        return 2;
    }
    bench::RunFor(kWarmMs);
    std::vector<double> ratios, noises;
    for (int round = 0; round < kRounds; ++round) {
        for (Copy* c : {&on, &off, &twin}) c->mark();
        bench::RunFor(kRoundMs);
        for (Copy* c : {&on, &off, &twin}) c->measure();
        if (!on.measured() || !off.measured() || !twin.measured()) {
            std::fprintf(stderr, "upload_bench: no polls or no CPU figures\n");
            return 2;
        }
        const double offCpu = (off.cpuMs + twin.cpuMs) / (off.states + twin.states);
        ratios.push_back(on.perPoll() / offCpu);
        noises.push_back(bench::Spread(twin.perPoll() / off.perPoll()));
        std::printf("  round %d: CPU a poll on %.4f ms, off %.4f and %.4f ms: ratio %.3f\n",
                    round + 1, on.perPoll(), off.perPoll(), twin.perPoll(), ratios.back());
    }
    const int requests = static_cast<int>(https.all().size());
    const double runS = kRounds * kRoundMs / 1000.0;
    const double onRate = on.allStates / runS;
    const double offRate = (off.allStates + twin.allStates) / 2.0 / runS;
    const double onCpu = on.allCpuMs / on.allStates;
    const double offCpu = (off.allCpuMs + twin.allCpuMs) / (off.allStates + twin.allStates);
    const double ratio = onCpu / offCpu;
    const double noise =
        bench::Spread((twin.allCpuMs / twin.allStates) / (off.allCpuMs / off.allStates));
    // What the uploads cost beyond the polls, spread over the uploads made
    // in the run (each a TLS handshake: the stand-in, like a network that
    // closes idle connections, answers with "Connection: close").
    const int uploadsMade = requests + static_cast<int>(aprs.sessions().size());
    const double extraMs = on.allCpuMs - offCpu * on.allStates;
    const bool rateMet = onRate * kGoal >= offRate;
    const bool cpuMet = ratio <= kGoal;
    std::printf(
        "all five networks on at their minimum intervals, Windy hanging; %d HTTPS requests "
        "and %zu APRS-IS sessions in all, over %d rounds of %d s from %d s after the port "
        "opened, the copies on CPU %d:\n",
        requests, aprs.sessions().size(), kRounds, kRoundMs / 1000, kWarmMs / 1000, cpu);
    std::printf("  polls per second: uploads on %.3f, off %.3f\n", onRate, offRate);
    std::printf(
        "  CPU a poll (to the ns) over the run: uploads on %.4f ms, off %.4f ms: ratio %.3f "
        "(median of the rounds' ratios %.3f)\n",
        onCpu, offCpu, ratio, bench::Median(ratios));
    std::printf(
        "  two copies with uploads off differ by a ratio of %.3f over the run, %.3f in the "
        "median round (the measurement's noise here)\n",
        noise, bench::Median(noises));
    std::printf(
        "  the uploads' own CPU: %.2f ms over the run, %.2f ms an upload; the goal leaves "
        "%.2f ms for the run\n",
        extraMs, uploadsMade > 0 ? extraMs / uploadsMade : 0.0,
        offCpu * on.allStates * (kGoal - 1));
    std::printf(
        "  goal: the station's polls per second and the CPU a poll stay within 1.02 × of "
        "the same copy with uploads off: %s\n",
        rateMet && cpuMet ? "met" : "MISSED");
    return rateMet && cpuMet ? 0 : 1;
}
