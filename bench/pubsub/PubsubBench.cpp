// pubsub_bench: the station's readings published once and fanned out by
// Prosody. The real program (--headless --connect serial) reads the station
// simulator at 9600 baud and publishes "current" to an open node of a
// Prosody started from dist/prosody/wiatrownik.cfg.lua (Debian's Prosody
// with the collector setting the file gives); N subscribers (1, 100, 500,
// 1,000, 3,000), each an account of its own signed in with the program's
// own XMPP engine, run in worker processes of up to 100 (this program again,
// with --worker). Over 15 s each round counts the items each subscriber
// gets and times each from the reading it carries: the moment the
// simulator's answer to that exchange was wholly sent (its "sent" line) to
// the item's arrival, both on CLOCK_MONOTONIC. The station PC's CPU is the
// copy's (all its threads, from /proc/<pid>/task/*/schedstat).
// Beside it, bench/fanout's serving copy with 500 polling clients (run as a
// child; its CPU % at N = 500).
// Goals as stated: p99 <= 100 ms at 1,000 and <= 500 ms at 3,000; >= 99.9 %
// of items received; the station PC's CPU per reading at 1,000 subscribers
// <= 1.05 x its CPU at one; the station PC's CPU a second with 500
// subscribers <= 0.1 x bench/fanout's at 500 clients. Exits 1 when a goal
// is missed, 2 when something did not start. Takes about 4 to 5 minutes
// (bench/fanout alone takes about 2).
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Clock.h"
#include "Crowd.h"
#include "PasswordStore.h"
#include "ProcStat.h"
#include "ProsodyServer.h"
#include "Station.h"
#include "XmlText.h"
#include "XmppSession.h"

namespace {

using bench::MsSince;
using bench::Spin;
using Steady = bench::SteadyClock;

constexpr int kBaud = 9600;
constexpr int kSeconds = 15;
constexpr int kCounts[] = {1, 100, 500, 1000, 3000};
constexpr int kPerWorker = 100;
constexpr double kReceivedGoal = 0.999;
constexpr double kP99At1000 = 100.0;
constexpr double kP99At3000 = 500.0;
constexpr double kCpuPerReadingFactor = 1.05;
constexpr double kPollingRatio = 0.1;
const char* const kPassword = "bench-pass";
const char* const kNode = "wiatrownik/bench";

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
        .count();
}

std::string User(int i) {
    return "s" + std::to_string(i);
}

// The "time" of a "current" item in a notification, or "" (the server
// may write the JSON's quotes as &quot;).
std::string ItemTime(const std::string& escaped) {
    const std::string content = XmlUnescape(escaped);
    const std::size_t readings = content.find("urn:wiatrownik:readings:1");
    if (readings == std::string::npos ||
        content.find("readings", readings + 25) == std::string::npos)
        return {};
    const std::string key = "\"time\":\"";
    const std::size_t at = content.find(key, readings);
    if (at == std::string::npos) return {};
    const std::size_t end = content.find('"', at + key.size());
    return end == std::string::npos ? std::string()
                                    : content.substr(at + key.size(), end - at - key.size());
}

struct Subscriber {
    std::unique_ptr<XmppSession> session;
    XmppAccount account;
    int tries = 0;
    bool subscribed = false;
    bool done = false;
};

constexpr int kSignInTries = 3;

}  // namespace

// A worker: `count` subscribers from account `first`, on Prosody's port.
// Says "ready" once all are subscribed; on "go" prints "item NS TIME" for
// every "current" item for the round, then unsubscribes and says "done".
int Worker(int first, int count, int port, const std::string& caFile, const std::string& service) {
    SystemClock clock;
    std::vector<Subscriber> subs(static_cast<std::size_t>(count));
    bool recording = false;
    std::vector<std::pair<long long, std::string>> items;
    for (int k = 0; k < count; ++k) {
        Subscriber& s = subs[static_cast<std::size_t>(k)];
        s.session = std::make_unique<XmppSession>(clock);
        XmppAccount a;
        a.server = "127.0.0.1";
        a.domain = "localhost";
        a.port = static_cast<quint16>(port);
        a.directTls = false;
        a.caFile = caFile;
        a.user = User(first + k);
        a.password = kPassword;
        a.resource = "bench";
        a.signInSeconds = 120;
        XmppSession* session = s.session.get();
        Subscriber* sub = &s;
        QObject::connect(session, &XmppSession::signedIn, [session, service] {
            session->Engine().SendText(
                "<iq type='set' id='sub' to='" + service +
                "'><pubsub xmlns='http://jabber.org/protocol/pubsub'><subscribe node='" +
                std::string(kNode) + "' jid='" + session->OwnJid() + "'/></pubsub></iq>");
        });
        QObject::connect(session, &XmppSession::iqAnswer,
                         [sub](const QString& id, const QString& type, const std::string&) {
                             if (id == QLatin1String("sub"))
                                 sub->subscribed = type == QLatin1String("result");
                             if (id == QLatin1String("unsub")) sub->done = true;
                         });
        QObject::connect(session, &XmppSession::headline,
                         [&](const QString&, const std::string& content) {
                             if (!recording) return;
                             const long long ns = NowNs();
                             const std::string time = ItemTime(content);
                             if (!time.empty()) items.emplace_back(ns, time);
                         });
        // A sign-in lost while thousands start at once is tried again.
        s.account = a;
        QObject::connect(session, &XmppSession::disconnected, [sub] {
            if (!sub->subscribed && ++sub->tries < kSignInTries)
                QTimer::singleShot(1000, sub->session.get(),
                                   [sub] { sub->session->ConnectToServer(sub->account); });
        });
        session->ConnectToServer(a);
    }
    auto all = [&](bool Subscriber::*flag) {
        for (const auto& s : subs)
            if (!(s.*flag)) return false;
        return true;
    };
    if (!Spin([&] { return all(&Subscriber::subscribed); }, 150000)) {
        int ready = 0;
        for (const auto& s : subs) ready += s.subscribed;
        std::fprintf(stderr, "worker from %d: %d of %d subscribed\n", first, ready, count);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16] = {};
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    recording = true;
    const auto start = Steady::now();
    Spin([&] { return MsSince(start) >= (kSeconds + 2) * 1000.0; }, (kSeconds + 5) * 1000);
    recording = false;
    for (auto& s : subs)
        s.session->Engine().SendText(
            "<iq type='set' id='unsub' to='" + service +
            "'><pubsub xmlns='http://jabber.org/protocol/pubsub'><unsubscribe node='" +
            std::string(kNode) + "' jid='" + s.session->OwnJid() + "'/></pubsub></iq>");
    Spin([&] { return all(&Subscriber::done); }, 30000);
    for (const auto& [ns, time] : items) std::printf("item %lld %s\n", ns, time.c_str());
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

namespace {

struct Round {
    int n = 0;
    long long expected = 0;
    long long received = 0;
    std::vector<double> latency;
    int readings = 0;
    double cpuPercent = 0;
    double cpuPerReadingMs = 0;
};

// bench/fanout's serving copy's CPU % at 500 clients; < 0 when it did not run.
double PollingCpuAt500() {
    QProcess fanout;
    fanout.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fanout.start(QStringLiteral(FANOUT_BENCH), {});
    if (!fanout.waitForStarted(10000)) return -1;
    QByteArray out;
    Spin(
        [&] {
            out += fanout.readAllStandardOutput();
            return fanout.state() == QProcess::NotRunning;
        },
        240000);
    out += fanout.readAllStandardOutput();
    if (fanout.state() != QProcess::NotRunning) {
        fanout.kill();
        fanout.waitForFinished(5000);
    }
    for (const QByteArray& l : out.split('\n')) {
        const QList<QByteArray> f = l.simplified().split(' ');
        if (f.size() == 8 && f[0] == "500") return f[7].toDouble();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 7 && std::string(argv[1]) == "--worker")
        return Worker(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6]);

    // 3,000 subscribers need more descriptors than the usual soft limit,
    // in Prosody (which inherits it) most of all.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < 3000 + 200) {
        std::fprintf(stderr, "the descriptor limit (%llu) is too low for 3,000 subscribers\n",
                     static_cast<unsigned long long>(files.rlim_cur));
        return 2;
    }
    QTemporaryDir work;
    if (!work.isValid()) return 2;
    const QString copyDir = work.filePath(QStringLiteral("copy"));
    const QString configHome = work.filePath(QStringLiteral("config"));
    QDir().mkpath(copyDir);
    QDir().mkpath(configHome);

    ProsodyServer prosody(ProsodyServer::Setup::Example);
    std::string error;
    if (!prosody.Register("stacja", kPassword, error)) {
        std::fprintf(stderr, "prosody: %s\n", error.c_str());
        return 2;
    }
    // The subscribers' accounts: copies of the station's account file.
    if (!bench::CopyAccounts(prosody, "stacja", kCounts[std::size(kCounts) - 1], User)) {
        std::fprintf(stderr, "no account file for stacja\n");
        return 2;
    }
    if (!prosody.Start(error)) {
        std::fprintf(stderr, "prosody did not start: %s\n", error.c_str());
        return 2;
    }

    // The station, reporting each answer once its last byte is out.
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
    std::vector<long long> sent;
    QObject::connect(&sim, &QProcess::readyReadStandardOutput, [&] {
        while (sim.canReadLine())
            if (sim.readLine().startsWith("sent ")) sent.push_back(NowNs());
    });

    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const secret::SecretResult sealed = secret::PasswordStore().protect(kPassword);
    if (!sealed.ok()) {
        std::fprintf(stderr, "password: %s\n", sealed.message.c_str());
        return 2;
    }
    std::ofstream(QDir(copyDir).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
        << "[Main]\nPathToDataMaps=" << MAPS_DIR << "/\n"
        << "[Account]\nServer=localhost\nTLS=1\nPort=" << prosody.directTlsPort()
        << "\nCAFile=" << prosody.certificateFile() << "\nUser=stacja\nPassword=" << sealed.value
        << "\n[Web]\nEnabled=0\n[History]\nEnabled=0\n"
        << "[Publish]\nEnabled=1\nService=" << prosody.pubsubService() << "\nNode=" << kNode
        << "\nAccess=open\nMinIntervalMs=1000\n";
    std::ofstream(QDir(copyDir).filePath(QStringLiteral("configport.ini")).toStdString())
        << "[Serial]\nPort=" << pty << "\nBaudRate=" << kBaud << "\n";
    QProcess copy;
    copy.setProcessEnvironment(bench::CopyEnvironment(configHome, false));
    copy.setWorkingDirectory(copyDir);
    std::string journal;
    QObject::connect(&copy, &QProcess::readyReadStandardError,
                     [&] { journal += copy.readAllStandardError().toStdString(); });
    copy.start(
        QStringLiteral(WIATROWNIK_BINARY),
        {QStringLiteral("--headless"), QStringLiteral("--connect"), QStringLiteral("serial")});
    if (!Spin([&] { return journal.find("PubSub: publikuję") != std::string::npos; }, 60000)) {
        std::fprintf(stderr, "the station copy did not publish:\n%s\n", journal.c_str());
        return 2;
    }

    std::vector<Round> rounds;
    for (const int n : kCounts) {
        Round round;
        round.n = n;
        bench::Workers workers(n, kPerWorker, [&](int first, int count) {
            return QStringList{QStringLiteral("--worker"),
                               QString::number(first),
                               QString::number(count),
                               QString::number(prosody.port()),
                               QString::fromStdString(prosody.certificateFile()),
                               QString::fromStdString(prosody.pubsubService())};
        });
        if (!Spin([&] { return workers.all("ready\n"); }, 180000)) {
            std::fprintf(stderr, "subscribers did not sign in (N = %d)\n", n);
            return 2;
        }
        const pid_t pid = static_cast<pid_t>(copy.processId());
        const double cpu0 = bench::CpuMsPreciseOf(pid);
        const long long go = NowNs();
        workers.go();
        Spin([&] { return NowNs() - go >= kSeconds * 1000000000LL; }, (kSeconds + 5) * 1000);
        const double seconds = static_cast<double>(NowNs() - go) / 1e9;
        const double cpuMs = bench::CpuMsPreciseOf(pid) - cpu0;
        if (!Spin([&] { return workers.all("done\n"); }, 60000)) {
            std::fprintf(stderr, "a worker did not finish (N = %d)\n", n);
            return 2;
        }
        workers.finish(10000);
        // Per item: its arrivals; an item counts when its first arrival lies
        // inside the round with a second to spare at either end.
        std::map<std::string, std::vector<long long>> arrivals;
        for (const QByteArray& l : workers.lines()) {
            if (!l.startsWith("item ")) continue;
            const QList<QByteArray> f = l.split(' ');
            if (f.size() == 3) arrivals[f[2].toStdString()].push_back(f[1].toLongLong());
        }
        for (auto& [time, at] : arrivals) {
            std::sort(at.begin(), at.end());
            if (at.front() < go + 1000000000LL || at.front() > go + (kSeconds - 1) * 1000000000LL)
                continue;
            // The reading it carries: the last answer sent before it came.
            auto reading = std::upper_bound(sent.begin(), sent.end(), at.front());
            if (reading == sent.begin()) continue;
            --reading;
            ++round.readings;
            round.expected += n;
            round.received += static_cast<long long>(std::min<std::size_t>(at.size(), n));
            for (const long long ns : at)
                round.latency.push_back(static_cast<double>(ns - *reading) / 1e6);
        }
        // Every item published over the round (one a reading).
        const int published = std::max<int>(1, static_cast<int>(arrivals.size()));
        round.cpuPercent = 100.0 * cpuMs / 1000.0 / seconds;
        round.cpuPerReadingMs = cpuMs / published;
        rounds.push_back(std::move(round));
    }
    copy.terminate();
    copy.waitForFinished(10000);
    sim.terminate();
    sim.waitForFinished(5000);
    prosody.Stop();

    const double polling = PollingCpuAt500();

    std::printf(
        "PubSub fan-out: the real program publishing the simulator's readings (%d baud) to\n"
        "an open node of Prosody from dist/prosody/wiatrownik.cfg.lua, N subscribers for\n"
        "%d s; latency from the simulator's answer sent to the item at a subscriber\n",
        kBaud, kSeconds);
    std::printf("  %5s %8s %9s %9s %10s %8s %8s %8s %14s\n", "N", "readings", "expected",
                "received", "received %", "p50 ms", "p99 ms", "CPU %", "CPU/reading ms");
    bool met = true;
    double cpuAt1 = 0, cpuAt500 = 0;
    for (const auto& r : rounds) {
        const bench::Figures f =
            r.latency.empty() ? bench::Figures{1e9, 1e9} : bench::Summary(r.latency);
        const double share =
            r.expected ? static_cast<double>(r.received) / static_cast<double>(r.expected) : 0;
        std::printf("  %5d %8d %9lld %9lld %10.2f %8.1f %8.1f %8.2f %14.3f\n", r.n, r.readings,
                    r.expected, r.received, 100.0 * share, f.median, f.p99, r.cpuPercent,
                    r.cpuPerReadingMs);
        if (r.n == 1) cpuAt1 = r.cpuPerReadingMs;
        if (r.n == 500) cpuAt500 = r.cpuPercent;
        const bool received = share >= kReceivedGoal;
        std::printf("  goal N = %d: >= 99.9 %% of items received: %s\n", r.n,
                    received ? "met" : "MISSED");
        met = met && received;
        if (r.n == 1000) {
            const bool p99 = f.p99 <= kP99At1000;
            const bool cpu = r.cpuPerReadingMs <= kCpuPerReadingFactor * cpuAt1;
            std::printf(
                "  goal N = 1000: the station's reading -> the item at a subscriber p99 <= "
                "100 ms: %s\n",
                p99 ? "met" : "MISSED");
            std::printf(
                "  goal N = 1000: the station PC's CPU per reading <= 1.05 x its CPU at "
                "one (%.3f ms): %.3f ms, %.2f x: %s\n",
                cpuAt1, r.cpuPerReadingMs, cpuAt1 > 0 ? r.cpuPerReadingMs / cpuAt1 : 0.0,
                cpu ? "met" : "MISSED");
            met = met && p99 && cpu;
        }
        if (r.n == 3000) {
            const bool p99 = f.p99 <= kP99At3000;
            std::printf(
                "  goal N = 3000: the station's reading -> the item at a subscriber p99 <= "
                "500 ms: %s\n",
                p99 ? "met" : "MISSED");
            met = met && p99;
        }
    }
    if (polling < 0) {
        std::printf("  bench/fanout did not run: no polling figure at 500 clients\n");
        return 2;
    }
    const double ratio = polling > 0 ? cpuAt500 / polling : 1e9;
    const bool ratioMet = ratio <= kPollingRatio;
    std::printf(
        "  beside polling at 500 clients (bench/fanout: %.2f %% of a core), the station "
        "PC's CPU a second with 500 subscribers (%.2f %%): %.3f x, goal <= 0.1 x: %s\n",
        polling, cpuAt500, ratio, ratioMet ? "met" : "MISSED");
    met = met && ratioMet;
    std::printf("  goal: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
