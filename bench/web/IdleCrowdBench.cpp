// web_idle_crowd_bench: the web page's /api/current from 127.0.0.1 while
// one peer, 127.0.0.2, holds 2,000 connections open that never send a
// request, dialling again (at most 200 a second) whenever the server closes
// one. Prints the latency of the legitimate requests (median, p99) against
// the goal p99 <= 20 ms; exits 1 when it is missed, 2 when something did
// not start.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Clock.h"
#include "LoadClient.h"
#include "WebServer.h"

namespace {

constexpr int kIdle = 2000;
constexpr int kRedialsPerSecond = 200;
constexpr int kRequests = 1000;
constexpr int kGapMs = 10;
constexpr double kGoalMs = 20.0;

// Fixed pages and readings, set once, so what /api/current has to report stays the same throughout
// the run.
class BenchFeed : public web::StationFeed {
  public:
    BenchFeed() {
        pages_ = {{0,
                   "Pogoda",
                   {{0, "temp", "Temperatura", "na zewnatrz", "C"},
                    {1, "humi", "Wilgotność", "", "%"},
                    {2, "press", "Ciśnienie", "", "hPa"}}}};
        readings_[0][0] = {true, 21.5f, 3};
        readings_[0][1] = {true, 64.0f, 2};
        readings_[0][2] = {true, 1013.2f, 2};
    }
    const std::vector<web::PageInfo>& pages() const override { return pages_; }
    Readings readings() const override { return readings_; }
    web::LinkStatus link() const override { return web::LinkStatus::Ok; }

  private:
    std::vector<web::PageInfo> pages_;
    Readings readings_{};
};

// A connection from 127.0.0.2 that will send nothing; -1 when none.
int DialIdle(unsigned short port) {
    // Non-blocking, so connect returns while the handshake is still under way and one slow dial
    // does not hold up the others.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // This is 127.0.0.2. The port stays 0, so the system picks one for each connection.
    from.sin_addr.s_addr = htonl(0x7F000002);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The bind has to come before the connect, as it is what makes the crowd a different peer from
    // the requests sent from 127.0.0.1. EINPROGRESS is no failure here; a connect that fails later
    // shows up in HoldIdle's poll.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Keeps kIdle connections dialled until `stop`; counts the dials.
void HoldIdle(unsigned short port, std::atomic<bool>& stop, std::atomic<long>& dials) {
    std::vector<pollfd> polls;
    for (int i = 0; i < kIdle; ++i) {
        // A dial that failed is stored as -1. poll skips negative descriptors, and the loop below
        // treats the entry as gone and dials again.
        polls.push_back({DialIdle(port), POLLIN, 0});
        ++dials;
    }
    auto second = bench::SteadyClock::now();
    // Limits the redials only; the first wave goes out without a limit. It is set back to 200 each
    // second, so what was left unused does not add up.
    int budget = kRedialsPerSecond;
    while (!stop) {
        ::poll(polls.data(), polls.size(), 10);
        if (bench::MsSince(second) >= 1000) {
            second = bench::SteadyClock::now();
            budget = kRedialsPerSecond;
        }
        for (pollfd& p : polls) {
            // These connections ask for nothing, so one that becomes readable has normally been
            // closed by the server.
            const bool gone = p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR));
            if (!gone) continue;
            if (p.fd >= 0) {
                char b[256];
                if (::recv(p.fd, b, sizeof b, MSG_DONTWAIT) > 0) continue;  // not expected
                ::close(p.fd);
                p.fd = -1;
            }
            // Without budget the entry stays at -1 and is tried again on later passes. If 500 are
            // closed at once with a full budget, 200 are dialled right away, 200 after the next
            // refill and 100 after the one that follows.
            if (budget > 0) {
                --budget;
                p.fd = DialIdle(port);
                ++dials;
            }
            p.revents = 0;
        }
    }
    for (const pollfd& p : polls)
        if (p.fd >= 0) ::close(p.fd);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchFeed feed;
    SystemClock clock;
    // Raises the descriptor limit as the program does, for the crowd too.
    web::WebServer server({&feed, nullptr, nullptr, &clock});
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0})) {
        std::fprintf(stderr, "the web server did not start\n");
        return 2;
    }
    const unsigned short port = server.port();
    // `stop` goes from this thread to the crowd, `done` from the requests to this thread. `ms` and
    // `failures` are plain variables, as only the `legit` thread touches them until it is joined.
    std::atomic<bool> stop{false}, done{false};
    std::atomic<long> dials{0};
    std::thread crowd([&] { HoldIdle(port, stop, dials); });
    std::vector<double> ms;
    long failures = 0;
    std::thread legit([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the crowd's first wave in
        const std::string request = "GET /api/current HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (int i = 0; i < kRequests; ++i) {
            const auto t0 = bench::SteadyClock::now();
            if (bench::OneRequest(port, request, 100))
                ms.push_back(bench::MsSince(t0));
            else
                ++failures;
            // The pause follows each answer, so the 1000 requests are spread over at least 10 s of
            // the crowd's redialling.
            std::this_thread::sleep_for(std::chrono::milliseconds(kGapMs));
        }
        done = true;
    });
    int most = 0;
    bench::Spin(
        [&] {
            // Read inside Spin's check, on the thread that runs the server, so the count needs no
            // lock. It is the highest value seen at these checks.
            most = std::max(most, server.http().connectionsOf(QHostAddress("127.0.0.2")));
            return done.load();
        },
        120000);
    // Has to be set before crowd.join(), as HoldIdle runs until it sees the flag; its poll waits
    // 10 ms at most, so it notices soon.
    stop = true;
    legit.join();
    crowd.join();
    if (ms.empty()) {
        std::fprintf(stderr, "no request was answered\n");
        return 2;
    }
    const bench::Figures f = bench::Summary(ms);
    // Failed requests leave no time in `ms`, so the p99 alone would not show them; a single one
    // misses the goal.
    const bool met = f.p99 <= kGoalMs && failures == 0;
    std::printf(
        "/api/current from 127.0.0.1 beside %d idle connections from 127.0.0.2 (%ld dials, at "
        "most %d held by the server): %zu answers, %ld failed, median %.2f ms, p99 %.2f ms\n",
        kIdle, dials.load(), most, ms.size(), failures, f.median, f.p99);
    std::printf("goal: /api/current p99 <= 20 ms under 2,000 idle connections from one peer: %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
