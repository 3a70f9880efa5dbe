// watcher_bench: the watcher's own cost while all is well. A headless
// serving copy (the station program, --connect serial --serve, the station
// simulator at 9600 baud, Prosody on loopback) is watched by the station
// program run as a watcher (--watch, its defaults: a question every 8 s);
// once it is signed in and attached, its CPU over 60 s is read from
// /proc/PID/task/*/schedstat (to the ns) and /proc/PID/stat. About 80 s in
// all. Exits 1 when the goal is missed, 2 when something did not start or
// the watcher did not stay attached and quiet.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "BenchSupport.h"
#include "PasswordStore.h"
#include "ProcStat.h"
#include "Serving.h"
#include "Station.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kSeconds = 60;
constexpr int kSettleMs = 12000;
constexpr double kGoalPercent = 0.05;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::Simulator station(
        {QStringLiteral("--baud"), QString::number(kBaud), QStringLiteral("--constant")});
    const std::string pty = station.start();
    if (pty.empty()) {
        std::fprintf(stderr, "station-sim did not start\n");
        return 2;
    }
    bench::ServingSetup serving;
    serving.extraConfig = "[History]\nEnabled=0\n[Web]\nEnabled=0\n";
    std::string error;
    if (!serving.start(pty, kBaud, error, QStringLiteral(STATION_EXE))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }

    // The watcher signs in to the station's own account (always allowed)
    // from a directory of its own, sealed under the same configuration home.
    QTemporaryDir dir;
    const XmppAccount a = serving.account("unused");
    const secret::SecretResult sealed = secret::PasswordStore().protect(a.password);
    if (!sealed.ok()) {
        std::fprintf(stderr, "%s\n", sealed.message.c_str());
        return 2;
    }
    std::ofstream(QDir(dir.path()).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
        << "[Account]\nServer=" << a.server << "\nDomain=" << a.Domain()
        << "\nTLS=1\nPort=" << a.port << "\nCAFile=" << a.caFile << "\nUser=" << a.user
        << "\nPassword=" << sealed.value << "\n[Alarms]\nNotify=" << a.user << "@" << a.Domain()
        << "\n";
    QProcess watcher;
    std::string journal;
    watcher.setWorkingDirectory(dir.path());
    QObject::connect(&watcher, &QProcess::readyReadStandardError,
                     [&] { journal += watcher.readAllStandardError().toStdString(); });
    watcher.start(QStringLiteral(STATION_EXE),
                  {QStringLiteral("--watch"), QString::fromStdString(serving.serverJid())});
    const std::string signedIn = "signed in to XMPP as ";
    if (!bench::Spin([&] { return Has(journal, signedIn); })) {
        std::fprintf(stderr, "the watcher did not sign in: %s\n", journal.c_str());
        return 2;
    }
    const auto at = journal.find(signedIn) + signedIn.size();
    const std::string jid = journal.substr(at, journal.find('\n', at) - at);
    if (!bench::Spin([&] { return Has(serving.journal(), "client attached: " + jid); })) {
        std::fprintf(stderr, "the watcher was not attached: %s\n", serving.journal().c_str());
        return 2;
    }
    bench::RunFor(kSettleMs);  // its start-up behind it

    const pid_t pid = static_cast<pid_t>(watcher.processId());
    const std::size_t servingSeen = serving.journal().size();
    const double cpu0 = bench::CpuMsOf(pid);
    const double precise0 = bench::CpuMsPreciseOf(pid);
    const auto t0 = bench::SteadyClock::now();
    bench::RunFor(kSeconds * 1000);
    const double cpu = bench::CpuMsOf(pid) - cpu0;
    const double precise = bench::CpuMsPreciseOf(pid) - precise0;
    const double wallMs = bench::MsSince(t0);
    const bool detached = Has(serving.journal().substr(servingSeen), "client detached: " + jid);
    const bool alarmed = Has(journal, "nie odpowiada");
    watcher.terminate();
    if (!watcher.waitForFinished(10000)) watcher.kill();
    if (cpu0 < 0 || detached || alarmed) {
        std::fprintf(stderr, "no figures: %s\n",
                     detached  ? "the watcher was detached while all was well"
                     : alarmed ? "the watcher alarmed while all was well"
                               : "its CPU time could not be read");
        return 2;
    }

    const bench::JudgedCpu judged = bench::JudgeCpu(cpu, precise0, precise);
    const double percent = judged.ms / wallMs * 100.0;
    std::printf("The watcher's own CPU while all is well, %d s, a question every 8 s\n", kSeconds);
    std::printf(
        "  watcher  %.2f ms CPU in %.0f ms (%.1f ms by clock ticks): %.4f %% of a core (%s)\n",
        judged.ms, wallMs, cpu, percent, judged.how());
    std::printf("  goal: the watcher's own cost while all is well: ≤ 0.05 %% of a core: %s\n",
                percent <= kGoalPercent ? "met" : "MISSED");
    return percent <= kGoalPercent ? 0 : 1;
}
