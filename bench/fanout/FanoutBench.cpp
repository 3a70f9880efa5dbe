// fanout_bench: many clients, one station. The real program serves the
// station simulator at 9600 baud (--headless --connect serial --serve)
// through a private Prosody on loopback; N client sessions of the
// program's own engine, each on an account of its own listed in
// AllowedClients, ask "at+state?" once a second for 20 s, spread over the
// second. For N = 1, 50, 200, 500 it prints the requests, the valid
// answers (a state packet that passes the client's check), the median and
// 99th percentile round trip, the station exchanges a second (counted by
// the simulator) and the serving copy's CPU. A client whose answer has not
// come when its next second begins counts that second as a request without
// a valid answer.
// Goals at N = 200 and 500: at least 99.9 % valid answers, p99 at most
// 3 × the one-client median, at most 46 station exchanges a second (one
// exchange time at 9600 baud). Exits 1 when a goal is missed, 2 when
// something did not start.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ClientPacket.h"
#include "Clock.h"
#include "PasswordStore.h"
#include "ProsodyAccount.h"
#include "ProsodyServer.h"
#include "XmppSession.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kSeconds = 20;
constexpr int kCounts[] = {1, 50, 200, 500};
constexpr double kValidGoal = 0.999;
constexpr double kP99Factor = 3.0;
constexpr double kExchangesGoal = 46.0;
const char* const kServerUser = "tarvel";
const char* const kPassword = "bench-pass";

using bench::MsSince;
using bench::Spin;
using Steady = bench::SteadyClock;

struct Client {
    std::unique_ptr<XmppSession> session;
    bool waiting = false;
    Steady::time_point sentAt;
};

struct Round {
    int n = 0;
    int requests = 0;
    int valid = 0;
    std::vector<double> rtt;
    double exchangesPerSecond = 0;
    double cpuPercent = 0;
};

// User and system time of a process, in clock ticks.
long long CpuTicks(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state … cmajflt
    long long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

std::string ClientUser(int i) {
    return "c" + std::to_string(i);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) return 2;
    const QString copyDir = work.filePath(QStringLiteral("copy"));
    const QString configHome = work.filePath(QStringLiteral("config"));
    QDir().mkpath(copyDir);
    QDir().mkpath(configHome);

    // Prosody with the server's account and one account per client; the
    // clients' accounts are copies of the server's account file (same
    // password), as prosodyctl would write them, without 500 runs of it.
    ProsodyServer prosody;
    std::string error;
    if (!prosody.Register(kServerUser, kPassword, error)) {
        std::fprintf(stderr, "prosody: %s\n", error.c_str());
        return 2;
    }
    const QString accounts =
        QString::fromStdString(prosody.directory() + "/data/" + prosody.domain() + "/accounts");
    const QString serverAccount =
        accounts + QStringLiteral("/") + QLatin1String(kServerUser) + QStringLiteral(".dat");
    if (!QFile::exists(serverAccount)) {
        std::fprintf(stderr, "no account file at %s\n", serverAccount.toStdString().c_str());
        return 2;
    }
    const int most = kCounts[std::size(kCounts) - 1];
    std::string allowed;
    for (int i = 0; i < most; ++i) {
        QFile::copy(serverAccount, accounts + QStringLiteral("/") +
                                       QString::fromStdString(ClientUser(i)) +
                                       QStringLiteral(".dat"));
        allowed += (i ? "," : "") + ClientUser(i) + "@" + prosody.domain();
    }
    if (!prosody.Start(error)) {
        std::fprintf(stderr, "prosody did not start: %s\n", error.c_str());
        return 2;
    }

    // The station, counting the commands it is sent.
    QProcess sim;
    sim.setProgram(QStringLiteral(STATION_SIM));
    sim.setArguments(
        {QStringLiteral("--baud"), QString::number(kBaud), QStringLiteral("--verbose")});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    if (!Spin([&] { return sim.canReadLine(); }, 10000)) {
        std::fprintf(stderr, "station-sim did not start\n");
        return 2;
    }
    const std::string pty = sim.readLine().trimmed().toStdString();
    long long commands = 0;
    QObject::connect(&sim, &QProcess::readyReadStandardOutput, [&] {
        while (sim.canReadLine())
            if (sim.readLine().startsWith("command ")) ++commands;
    });

    // The serving copy in a working directory of its own.
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const secret::SecretResult sealed = secret::PasswordStore().protect(kPassword);
    if (!sealed.ok()) {
        std::fprintf(stderr, "password: %s\n", sealed.message.c_str());
        return 2;
    }
    std::ofstream(QDir(copyDir).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
        << "[Account]\nServer=localhost\nTLS=0\nPort=" << prosody.port() << "\nUser=" << kServerUser
        << "\nPassword=" << sealed.value << "\nAllowedClients=" << allowed << "\n";
    std::ofstream(QDir(copyDir).filePath(QStringLiteral("configport.ini")).toStdString())
        << "[Serial]\nPort=" << pty << "\nBaudRate=" << kBaud << "\n";
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(copyDir);
    std::string journal;
    QObject::connect(&copy, &QProcess::readyReadStandardError,
                     [&] { journal += copy.readAllStandardError().toStdString(); });
    copy.start(QStringLiteral(WIATROWNIK_BINARY),
               {QStringLiteral("--headless"), QStringLiteral("--connect"), QStringLiteral("serial"),
                QStringLiteral("--serve")});
    const std::string signedIn = "signed in to XMPP as ";
    if (!Spin([&] { return journal.find(signedIn) != std::string::npos; }, 30000)) {
        std::fprintf(stderr, "the serving copy did not sign in:\n%s\n", journal.c_str());
        return 2;
    }
    const auto at = journal.find(signedIn) + signedIn.size();
    const std::string serverJid = journal.substr(at, journal.find('\n', at) - at);

    SystemClock clock;
    std::vector<Client> clients;
    std::vector<Round> rounds;
    for (const int n : kCounts) {
        while (static_cast<int>(clients.size()) < n) {
            const int i = static_cast<int>(clients.size());
            Client c;
            c.session = std::make_unique<XmppSession>(clock);
            c.session->ConnectToServer(ProsodyAccount(prosody, ClientUser(i), kPassword,
                                                      "Klient/bench/" + std::to_string(i)));
            clients.push_back(std::move(c));
        }
        if (!Spin(
                [&] {
                    for (const auto& c : clients)
                        if (!c.session->SignedIn()) return false;
                    return true;
                },
                60000)) {
            std::fprintf(stderr, "clients did not sign in\n");
            return 2;
        }

        Round round;
        round.n = n;
        auto ask = [&](Client& c) {
            ++round.requests;
            if (c.waiting) return;  // last second's answer is still out
            c.waiting = true;
            c.sentAt = Steady::now();
            Client* client = &c;
            const bool sent = c.session->Request(
                serverJid, "at+state?",
                [&round, client](XMPP::RequestResult r, const std::string& body) {
                    client->waiting = false;
                    if (r != XMPP::RequestResult::Answered ||
                        !remote::CheckClientPacket(body).has_value())
                        return;
                    ++round.valid;
                    round.rtt.push_back(MsSince(client->sentAt));
                });
            if (!sent) c.waiting = false;
        };
        // Client i asks at i/n of each second.
        const auto start = Steady::now();
        std::vector<int> asked(static_cast<std::size_t>(n), 0);
        const long long commands0 = commands;
        const long long cpu0 = CpuTicks(copy.processId());
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double ms = MsSince(start);
            for (int i = 0; i < n; ++i) {
                auto& k = asked[static_cast<std::size_t>(i)];
                if (k < kSeconds && ms >= 1000.0 * k + 1000.0 * i / n) {
                    ++k;
                    ask(clients[static_cast<std::size_t>(i)]);
                }
            }
        });
        tick.start(1);
        Spin([&] { return MsSince(start) >= kSeconds * 1000.0; }, kSeconds * 1000 + 5000);
        tick.stop();
        const double seconds = MsSince(start) / 1000.0;
        round.exchangesPerSecond = static_cast<double>(commands - commands0) / seconds;
        round.cpuPercent = 100.0 * static_cast<double>(CpuTicks(copy.processId()) - cpu0) /
                           static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
        // The last answers (or their time-outs).
        Spin(
            [&] {
                for (const auto& c : clients)
                    if (c.waiting) return false;
                return true;
            },
            5000);
        rounds.push_back(std::move(round));
    }
    copy.terminate();
    copy.waitForFinished(10000);
    sim.terminate();
    sim.waitForFinished(5000);

    std::printf(
        "fan-out: N clients each asking at+state? once a second for %d s, one serving\n"
        "copy, station simulator at %d baud, Prosody on loopback\n",
        kSeconds, kBaud);
    std::printf("  %4s %9s %9s %8s %9s %9s %11s %7s\n", "N", "requests", "valid", "valid %",
                "p50 ms", "p99 ms", "exchanges/s", "CPU %");
    double oneClientMedian = 0;
    bool met = true;
    for (const auto& r : rounds) {
        const bench::Figures f = r.rtt.empty() ? bench::Figures{1e9, 1e9} : bench::Summary(r.rtt);
        if (r.n == 1) oneClientMedian = f.median;
        const double share = r.requests ? static_cast<double>(r.valid) / r.requests : 0;
        std::printf("  %4d %9d %9d %8.2f %9.1f %9.1f %11.1f %7.1f\n", r.n, r.requests, r.valid,
                    100.0 * share, f.median, f.p99, r.exchangesPerSecond, r.cpuPercent);
        if (r.n < 200) continue;
        const bool valid = share >= kValidGoal;
        const bool p99 = f.p99 <= kP99Factor * oneClientMedian;
        const bool line = r.exchangesPerSecond <= kExchangesGoal;
        std::printf(
            "  goal N = %d: valid >= 99.9 %%: %s; p99 <= 3 x one-client p50 (%.1f ms): %s;"
            " exchanges <= 46/s: %s\n",
            r.n, valid ? "met" : "MISSED", kP99Factor * oneClientMedian, p99 ? "met" : "MISSED",
            line ? "met" : "MISSED");
        met = met && valid && p99 && line;
    }
    std::printf("  goal: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
