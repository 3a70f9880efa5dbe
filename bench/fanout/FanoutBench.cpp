// fanout_bench: many clients, one station. The real program serves the
// station simulator at 9600 baud (--headless --connect serial --serve)
// through a private Prosody on loopback, set up for many clients (with
// Prosody's default of writing each stanza on its next turn, Prosody's own
// delays put about 25 ms on the p99 at N = 500; with its collector's default
// thresholds, a full collection every few seconds stopped it for 50 to
// 80 ms and put another 20 to 30 ms on the p99); N client sessions of the
// program's own engine, each on an account of its own listed in
// AllowedClients, ask "at+state?" once a second for 20 s, spread over the
// second. The sessions run in worker processes of up to 100 each (this
// program again, with --worker), so that no one event loop polls hundreds
// of sockets on every wake-up and the clients' own overhead stays out of
// the round trips. For N = 1, 50, 200, 500 it prints the requests, the valid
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
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ClientPacket.h"
#include "Clock.h"
#include "Crowd.h"
#include "PasswordStore.h"
#include "ProcStat.h"
#include "ProsodyServer.h"
#include "Station.h"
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
using Steady = bench::SteadyClock;

// Runs the event loop until `done` holds; false when `ms` passed first. It
// sleeps between events (a 50 ms beat checks the deadline), so that the
// clients' processes leave the processors to the copy, Prosody and the
// station.
bool Spin(const std::function<bool()>& done, int ms = 30000) {
    const auto deadline = Steady::now() + std::chrono::milliseconds(ms);
    QTimer beat;
    beat.start(50);
    while (!done()) {
        if (Steady::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

constexpr int kClientsPerWorker = 100;

struct Client {
    std::unique_ptr<XmppSession> session;
    std::unique_ptr<QTimer> timer;
    bool waiting = false;
    int asked = 0;
    Steady::time_point sentAt;
};

struct Round {
    int n = 0;
    long long requests = 0;
    long long valid = 0;
    std::vector<double> rtt;
    double exchangesPerSecond = 0;
    double cpuPercent = 0;
};

std::string ClientUser(int i) {
    return "c" + std::to_string(i);
}

}  // namespace

// A worker: `count` clients from `first` of `n`, on Prosody's `port`.
// Says "ready" once all are signed in, starts on "go" from standard input,
// and prints its figures ("requests R", "valid V", "rtt MS" each) and "done".
int Worker(int first, int count, int n, const std::string& serverJid, int port) {
    SystemClock clock;
    std::vector<Client> clients(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        auto& c = clients[static_cast<std::size_t>(k)];
        c.session = std::make_unique<XmppSession>(clock);
        XmppAccount account;
        account.server = "localhost";
        account.port = static_cast<quint16>(port);
        account.user = ClientUser(first + k);
        account.password = kPassword;
        account.resource = "Klient/bench/" + std::to_string(first + k);
        account.tls = false;
        account.allowPlainPassword = true;  // the private server's plain set-up
        c.session->ConnectToServer(account);
    }
    auto allSignedIn = [&] {
        for (const auto& c : clients)
            if (!c.session->SignedIn()) return false;
        return true;
    };
    if (!Spin(allSignedIn, 60000)) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16] = {};
    if (!std::fgets(line, sizeof line, stdin)) return 2;

    long long requests = 0, valid = 0;
    std::vector<double> rtt;
    auto ask = [&](Client& c) {
        ++requests;
        if (c.waiting) return;  // last second's answer is still out
        c.waiting = true;
        c.sentAt = Steady::now();
        Client* client = &c;
        const bool sent = c.session->Request(
            serverJid, "at+state?", [&, client](XMPP::RequestResult r, const std::string& body) {
                client->waiting = false;
                if (r != XMPP::RequestResult::Answered ||
                    !remote::CheckClientPacket(body).has_value())
                    return;
                ++valid;
                rtt.push_back(MsSince(client->sentAt));
            });
        if (!sent) c.waiting = false;
    };
    // Client i asks at i/n of each second.
    for (int k = 0; k < count; ++k) {
        Client& c = clients[static_cast<std::size_t>(k)];
        c.timer = std::make_unique<QTimer>();
        c.timer->setTimerType(Qt::PreciseTimer);
        c.timer->setInterval(1000);
        QObject::connect(c.timer.get(), &QTimer::timeout, [&ask, &c] {
            if (++c.asked >= kSeconds) c.timer->stop();
            ask(c);
        });
        QTimer::singleShot(1000 * (first + k) / n, Qt::PreciseTimer, c.timer.get(), [&ask, &c] {
            ++c.asked;
            ask(c);
            c.timer->start();
        });
    }
    const auto start = Steady::now();
    Spin([&] { return MsSince(start) >= kSeconds * 1000.0 + 100; }, kSeconds * 1000 + 5000);
    // The last answers (or their time-outs).
    Spin(
        [&] {
            for (const auto& c : clients)
                if (c.waiting) return false;
            return true;
        },
        5000);
    std::printf("requests %lld\nvalid %lld\n", requests, valid);
    for (const double ms : rtt) std::printf("rtt %.3f\n", ms);
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 7 && std::string(argv[1]) == "--worker")
        return Worker(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5],
                      std::atoi(argv[6]));
    QTemporaryDir work;
    if (!work.isValid()) return 2;
    const QString copyDir = work.filePath(QStringLiteral("copy"));
    const QString configHome = work.filePath(QStringLiteral("config"));
    QDir().mkpath(copyDir);
    QDir().mkpath(configHome);

    // Prosody with the server's account and one account per client; the
    // clients' accounts are copies of the server's account file (same
    // password), as prosodyctl would write them, without 500 runs of it.
    // Plain legacy sign-in: 500 TLS handshakes would only slow the start.
    ProsodyServer prosody(ProsodyServer::Setup::PlainLegacy);
    prosody.TuneForManyClients();
    std::string error;
    if (!prosody.Register(kServerUser, kPassword, error)) {
        std::fprintf(stderr, "prosody: %s\n", error.c_str());
        return 2;
    }
    const int most = kCounts[std::size(kCounts) - 1];
    if (!bench::CopyAccounts(prosody, kServerUser, most, ClientUser)) {
        std::fprintf(stderr, "no account file for %s\n", kServerUser);
        return 2;
    }
    std::string allowed;
    for (int i = 0; i < most; ++i)
        allowed += (i ? "," : "") + ClientUser(i) + "@" + prosody.domain();
    if (!prosody.Start(error)) {
        std::fprintf(stderr, "prosody did not start: %s\n", error.c_str());
        return 2;
    }

    // The station, counting the commands it is sent.
    bench::Simulator sim(
        {QStringLiteral("--baud"), QString::number(kBaud), QStringLiteral("--verbose")});
    const std::string pty = sim.start();
    if (pty.empty()) {
        std::fprintf(stderr, "station-sim did not start\n");
        return 2;
    }

    // The serving copy in a working directory of its own.
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const secret::SecretResult sealed = secret::PasswordStore().protect(kPassword);
    if (!sealed.ok()) {
        std::fprintf(stderr, "password: %s\n", sealed.message.c_str());
        return 2;
    }
    std::ofstream(QDir(copyDir).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
        << "[Account]\nServer=localhost\nTLS=0\nAllowPlainPassword=1\nPort=" << prosody.port()
        << "\nUser=" << kServerUser << "\nPassword=" << sealed.value
        << "\nAllowedClients=" << allowed << "\n";
    std::ofstream(QDir(copyDir).filePath(QStringLiteral("configport.ini")).toStdString())
        << "[Serial]\nPort=" << pty << "\nBaudRate=" << kBaud << "\n";
    QProcess copy;
    copy.setProcessEnvironment(bench::CopyEnvironment(configHome, false));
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

    std::vector<Round> rounds;
    for (const int n : kCounts) {
        Round round;
        round.n = n;
        bench::Workers workers(n, kClientsPerWorker, [&](int first, int count) {
            return QStringList{QStringLiteral("--worker"),
                               QString::number(first),
                               QString::number(count),
                               QString::number(n),
                               QString::fromStdString(serverJid),
                               QString::number(prosody.port())};
        });
        if (!Spin([&] { return workers.all("ready\n"); }, 90000)) {
            std::fprintf(stderr, "clients did not sign in\n");
            return 2;
        }
        const pid_t pid = static_cast<pid_t>(copy.processId());
        const int commands0 = sim.commands();
        const double cpu0 = bench::CpuMsOf(pid);
        workers.go();
        const auto start = Steady::now();
        Spin([&] { return MsSince(start) >= kSeconds * 1000.0; }, kSeconds * 1000 + 5000);
        const double seconds = MsSince(start) / 1000.0;
        round.exchangesPerSecond = static_cast<double>(sim.commands() - commands0) / seconds;
        round.cpuPercent = 100.0 * (bench::CpuMsOf(pid) - cpu0) / 1000.0 / seconds;
        if (!Spin([&] { return workers.all("done\n"); }, 15000)) {
            std::fprintf(stderr, "a worker did not finish\n");
            return 2;
        }
        workers.finish(5000);
        for (const QByteArray& l : workers.lines()) {
            if (l.startsWith("requests ")) round.requests += l.mid(9).toLongLong();
            if (l.startsWith("valid ")) round.valid += l.mid(6).toLongLong();
            if (l.startsWith("rtt ")) round.rtt.push_back(l.mid(4).toDouble());
        }
        rounds.push_back(std::move(round));
    }
    copy.terminate();
    copy.waitForFinished(10000);

    std::printf(
        "fan-out: N clients each asking at+state? once a second for %d s, one serving\n"
        "copy, station simulator at %d baud, Prosody on loopback set up for many\n"
        "clients (stanzas written as soon as routed, generational collector with\n"
        "young collections every 10 %% of growth, full ones after 400 %%)\n",
        kSeconds, kBaud);
    std::printf("  %4s %9s %9s %8s %9s %9s %11s %7s\n", "N", "requests", "valid", "valid %",
                "p50 ms", "p99 ms", "exchanges/s", "CPU %");
    double oneClientMedian = 0;
    bool met = true;
    for (const auto& r : rounds) {
        const bench::Figures f = r.rtt.empty() ? bench::Figures{1e9, 1e9} : bench::Summary(r.rtt);
        if (r.n == 1) oneClientMedian = f.median;
        const double share =
            r.requests ? static_cast<double>(r.valid) / static_cast<double>(r.requests) : 0;
        std::printf("  %4d %9lld %9lld %8.2f %9.1f %9.1f %11.1f %7.1f\n", r.n, r.requests, r.valid,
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
