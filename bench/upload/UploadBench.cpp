// The uploads' cost to the station's polling: three copies of the station
// program side by side, each on a simulator of its own, one with all five
// networks on at their minimum intervals (stand-ins on loopback: HTTPS for
// WU, PWSweather, WOW and Windy, which hangs; APRS-IS for CWOP), and two
// with uploads off. Over the same minute (from 5 s after the port opened,
// so the hang's deadline and the second WU and PWSweather uploads fall in
// it) the simulators count the polls and /proc the copies' CPU. Exits 1
// when the goal is missed, 2 when it cannot run. Takes about 75 s.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "PasswordStore.h"
#include "ProcStat.h"
#include "StandIns.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kWarmMs = 5000;
constexpr int kRunMs = 60000;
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

    bool start(const std::string& uploads) {
        const std::string pty = sim.start();
        if (pty.empty()) return false;
        bench::PrepareStationDir(dir.path(), pty, kBaud);
        std::ofstream(dir.filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
            << "[Main]\nPathToDataMaps=maps/\n[Web]\nEnabled=0\n[History]\nEnabled=0\n"
            << uploads;
        process.setProcessEnvironment(
            bench::CopyEnvironment(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), false));
        process.setWorkingDirectory(dir.path());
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
    }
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
    // A second copy without uploads shows how far two like copies differ on
    // this machine; the baseline is the two together.
    if (!on.start(uploads) || !off.start({}) || !twin.start({})) {
        std::fprintf(stderr, "upload_bench: a copy or its simulator did not start\n");
        return 2;
    }
    if (!bench::Spin([&] { return on.opened() && off.opened() && twin.opened(); }, 20000)) {
        std::fprintf(stderr, "upload_bench: the ports did not open\n%s%s", on.journal.c_str(),
                     off.journal.c_str());
        return 2;
    }
    bench::RunFor(kWarmMs);
    for (Copy* c : {&on, &off, &twin}) c->mark();
    bench::RunFor(kRunMs);
    for (Copy* c : {&on, &off, &twin}) c->measure();
    if (on.states <= 0 || off.states <= 0 || twin.states <= 0 || on.cpuMs <= 0 || off.cpuMs <= 0 ||
        twin.cpuMs <= 0) {
        std::fprintf(stderr, "upload_bench: no polls or no CPU figures\n");
        return 2;
    }
    const int requests = static_cast<int>(https.all().size());
    const double runS = kRunMs / 1000.0;
    const double onRate = on.states / runS;
    const double offRate = (off.states + twin.states) / 2.0 / runS;
    const double onCpu = on.cpuMs / on.states;
    const double offCpu = (off.cpuMs + twin.cpuMs) / (off.states + twin.states);
    const double twinRatio = (twin.cpuMs / twin.states) / (off.cpuMs / off.states);
    const bool rateMet = onRate * kGoal >= offRate;
    const bool cpuMet = onCpu <= kGoal * offCpu;
    std::printf(
        "all five networks on at their minimum intervals, Windy hanging; %d HTTPS requests "
        "and %zu APRS-IS sessions in all, over %.0f s from %d s after the port opened:\n",
        requests, aprs.sessions().size(), runS, kWarmMs / 1000);
    std::printf("  polls per second: uploads on %.3f, off %.3f\n", onRate, offRate);
    std::printf("  CPU a poll: uploads on %.4f ms, off %.4f ms (ratio %.3f)\n", onCpu, offCpu,
                onCpu / offCpu);
    std::printf(
        "  two copies with uploads off differ by a ratio of %.3f (the measurement's noise "
        "here)\n",
        std::max(twinRatio, 1 / twinRatio));
    std::printf(
        "  goal: the station's polls per second and the CPU a poll stay within 1.02 × of "
        "the same copy with uploads off: %s\n",
        rateMet && cpuMet ? "met" : "MISSED");
    return rateMet && cpuMet ? 0 : 1;
}
