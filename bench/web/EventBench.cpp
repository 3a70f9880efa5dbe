// web_event_bench: the real program as a station PC (--headless --connect
// serial) serving its web page, with this benchmark as its station on a
// pseudo-terminal: each state answer carries a new temperature, and the
// time its last byte was written is noted. 100 clients (web_event_bench)
// or 1,000 (web_event_crowd_bench) hold the event stream open, four from
// each loopback address 127.0.1.x, as a peer may hold no more; each
// event's arrival is matched to the answer it shows. Prints the latency
// from the station's answer to the event at the clients (median, p99; goal
// p99 <= 20 ms) and the copy's CPU at 4 polls/s with the clients (goal
// <= 1 % of a core for 100, <= 10 % for 1,000). Exits 1 when a goal is
// missed, 2 when something did not start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "PacedStation.h"

namespace {

#ifndef EVENT_CLIENTS
#define EVENT_CLIENTS 100
#endif
constexpr int kClients = EVENT_CLIENTS;
constexpr bool kCrowd = kClients >= 1000;
constexpr int kPerPeer = 4;  // the page's bound of streams per peer address
constexpr int kSeconds = 40;
constexpr int kBaud = 9600;
constexpr double kLatencyGoalMs = 20.0;
constexpr double kCpuGoalPercent = kCrowd ? 10.0 : 1.0;

using bench::SteadyClock;

// The station's answers: five values, the first (temp: (raw - 400) / 10)
// counting up, so each answer shows anew, and when the answer with each
// raw temperature had its last byte written.
class Answers {
  public:
    bench::PacedStation::Words next() {
        raw_ = raw_ >= 900 ? 500 : raw_ + 1;
        return {raw_ | 0x8000, 640 | 0x8000, 10132 % 16384, 620, 455};
    }
    void written() {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_[static_cast<std::size_t>(raw_) % sent_.size()] = SteadyClock::now();
    }

    // When the answer with this raw temperature was written.
    bool sentAt(int raw, SteadyClock::time_point& when) {
        std::lock_guard<std::mutex> lock(mutex_);
        when = sent_[static_cast<std::size_t>(raw) % sent_.size()];
        return when.time_since_epoch().count() != 0;
    }

  private:
    int raw_ = 500;  // on the station's thread only
    std::mutex mutex_;
    std::array<SteadyClock::time_point, 1024> sent_{};
};

// The event clients: one thread polling all their sockets.
class EventClients {
  public:
    bool connect(unsigned short port) {
        for (int i = 0; i < kClients; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl((127u << 24) | (1u << 8) | (1u + i / kPerPeer));
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
                return false;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return false;
            static const char request[] = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
            fds_.push_back(fd);
            buffers_.emplace_back();
        }
        return true;
    }

    // Reads events until `stop`; each temperature's arrival goes to `seen`.
    void run(std::atomic<bool>& stop, Answers& answers, std::atomic<bool>& measuring) {
        std::vector<pollfd> polls;
        for (const int fd : fds_) polls.push_back({fd, POLLIN, 0});
        while (!stop) {
            if (::poll(polls.data(), polls.size(), 100) <= 0) continue;
            const auto now = SteadyClock::now();
            for (std::size_t i = 0; i < polls.size(); ++i) {
                if (!(polls[i].revents & POLLIN)) continue;
                char buffer[65536];
                const ssize_t n = ::recv(polls[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    polls[i].fd = -1;
                    ++lost_;
                    continue;
                }
                std::string& b = buffers_[i];
                b.append(buffer, static_cast<std::size_t>(n));
                for (std::size_t end; (end = b.find("\n\n")) != std::string::npos;) {
                    const std::string event = b.substr(0, end);
                    b.erase(0, end + 2);
                    const std::size_t at = event.find("\"kind\":\"temp\"");
                    const std::size_t v = event.find("\"value\":", at);
                    if (at == std::string::npos || v == std::string::npos || !measuring) continue;
                    const double temp = std::atof(event.c_str() + v + 8);
                    const int raw = static_cast<int>(temp * 10 + 400 + 0.5);
                    SteadyClock::time_point sent;
                    if (answers.sentAt(raw, sent))
                        latencies_.push_back(
                            std::chrono::duration<double, std::milli>(now - sent).count());
                }
            }
        }
    }
    std::vector<double> latencies_;
    int lost_ = 0;

  private:
    std::vector<int> fds_;
    std::vector<std::string> buffers_;
};

double CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (f.value(11).toDouble() + f.value(12).toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The clients' sockets beside the program's own.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    setrlimit(RLIMIT_NOFILE, &files);
    Answers answers;
    bench::PacedStation station(
        kBaud, [&] { return answers.next(); }, [&](SteadyClock::time_point) { answers.written(); });
    if (!station.open()) return 2;
    std::atomic<bool> stop{false}, measuring{false};
    std::thread stationThread([&] { station.run(stop); });

    QTemporaryDir dir;
    std::filesystem::copy(MAPS_DIR, QDir(dir.path()).filePath(QStringLiteral("maps")).toStdString(),
                          std::filesystem::copy_options::recursive);
    std::ofstream(QDir(dir.path()).filePath(QStringLiteral("configport.ini")).toStdString())
        << "[Serial]\nPort=" << station.path() << "\nBaudRate=" << kBaud << "\n";
    std::ofstream(QDir(dir.path()).filePath(QStringLiteral("Konfiguracja.ini")).toStdString())
        << "[Web]\nListen=127.0.0.1:0\n";
    QProcess copy;
    copy.setWorkingDirectory(dir.path());
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    copy.setProcessEnvironment(env);
    copy.start(
        QStringLiteral(WIATROWNIK_BINARY),
        {QStringLiteral("--headless"), QStringLiteral("--connect"), QStringLiteral("serial")});
    QString journal;
    unsigned short port = 0;
    static const QRegularExpression at(
        QStringLiteral("web page at http://127\\.0\\.0\\.1:(\\d+)/"));
    bench::Spin([&] {
        journal += QString::fromLocal8Bit(copy.readAll());
        const QRegularExpressionMatch m = at.match(journal);
        if (m.hasMatch()) port = static_cast<unsigned short>(m.captured(1).toUInt());
        return port != 0 || copy.state() == QProcess::NotRunning;
    });
    EventClients clients;
    if (!port || !clients.connect(port)) {
        std::fprintf(stderr, "the copy did not serve its page: %s\n", qPrintable(journal));
        stop = true;
        stationThread.join();
        return 2;
    }
    std::thread clientThread([&] { clients.run(stop, answers, measuring); });

    // Let the streams settle, then measure.
    bench::Spin([] { return false; }, 2000);
    measuring = true;
    const double cpu0 = CpuSeconds(copy.processId());
    const auto t0 = SteadyClock::now();
    bench::Spin([] { return false; }, kSeconds * 1000);
    const double cpu = CpuSeconds(copy.processId()) - cpu0;
    const double wall = bench::MsSince(t0) / 1000.0;
    measuring = false;
    stop = true;
    clientThread.join();
    stationThread.join();
    copy.terminate();
    copy.waitForFinished(10000);

    if (clients.latencies_.empty()) {
        std::fprintf(stderr, "no event arrived\n");
        return 2;
    }
    const bench::Figures f = bench::Summary(clients.latencies_);
    const double percent = 100.0 * cpu / wall;
    const bool latencyMet = f.p99 <= kLatencyGoalMs && clients.lost_ == 0;
    const bool cpuMet = percent <= kCpuGoalPercent;
    std::printf(
        "reading -> event at %d clients: %zu events, median %.2f ms, p99 %.2f ms, %d "
        "clients lost\n",
        kClients, clients.latencies_.size(), f.median, f.p99, clients.lost_);
    std::printf("copy's CPU with %d event clients at 4 polls/s: %.3f %% of a core over %.0f s\n",
                kClients, percent, wall);
    if (kCrowd) {
        std::printf("goal: 1,000 event streams: reading -> event p99 <= 20 ms: %s\n",
                    latencyMet ? "met" : "MISSED");
        std::printf(
            "goal: 1,000 event streams: the copy's CPU <= 10 %% of a core at 4 polls/s: %s\n",
            cpuMet ? "met" : "MISSED");
    } else {
        std::printf(
            "goal: reading -> SSE event at a client p99 <= 20 ms after the station's reply: %s\n",
            latencyMet ? "met" : "MISSED");
        std::printf(
            "goal: with 100 event clients open, the copy's CPU at 4 polls/s <= 1 %% of a core: "
            "%s\n",
            cpuMet ? "met" : "MISSED");
    }
    return latencyMet && cpuMet ? 0 : 1;
}
