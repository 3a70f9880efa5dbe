// web_current_bench: a serving copy's first look at /api/current. The real
// program serves (--headless --connect serial --serve, signed in to a
// private Prosody on loopback) with this benchmark as its station on a
// pseudo-terminal, keeping the line's time of 9600 baud. A serving copy
// does not poll: each time after its readings have aged past the page's
// freshness (as right after the start), /api/current is asked once and
// its answer time set beside the exchange it waited for (from the command
// read by the station to the answer's last byte written). Prints the
// goal and "met" or "MISSED"; exits 1 when it is missed, 2 when something
// did not start. Takes about 30 s.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "BenchSupport.h"
#include "Serving.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kLooks = 15;
constexpr double kMarginMs = 10.0;

using bench::SteadyClock;

// Answers every "at+state?" with five values at the line's pace, and notes
// the time of the last exchange.
class PtyStation {
  public:
    bool open() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return false;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        path_ = name;
        return true;
    }
    const std::string& path() const { return path_; }

    void run(std::atomic<bool>& stop) {
        std::string input;
        while (!stop) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const auto read = SteadyClock::now();
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            input.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t at; (at = input.find("at+state?")) != std::string::npos;) {
                input.erase(0, at + 9);
                answer(read);
            }
            if (input.size() > 64) input.erase(0, input.size() - 16);
        }
    }

    // The last exchange's time and how many there were.
    double lastExchangeMs(int& count) {
        std::lock_guard<std::mutex> lock(mutex_);
        count = exchanges_;
        return lastMs_;
    }

  private:
    void answer(SteadyClock::time_point read) {
        const int words[5] = {600 | 0x8000, 640 | 0x8000, 1013, 620, 455};
        std::uint8_t packet[12];
        packet[0] = 10;
        std::uint8_t sum = 0;
        for (int i = 0; i < 5; ++i) {
            packet[1 + 2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
            packet[2 + 2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        }
        for (int i = 1; i <= 10; ++i) sum ^= packet[i];
        packet[11] = sum;
        constexpr auto kCharacter = std::chrono::nanoseconds(10'000'000'000LL / kBaud);
        auto due = read + 9 * kCharacter;  // the command's own time on the line
        for (const std::uint8_t byte : packet) {
            std::this_thread::sleep_until(due);
            if (::write(master_, &byte, 1) != 1) return;
            due += kCharacter;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lastMs_ = std::chrono::duration<double, std::milli>(SteadyClock::now() - read).count();
        ++exchanges_;
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    std::mutex mutex_;
    double lastMs_ = 0;
    int exchanges_ = 0;
};

// GET /api/current; the JSON body, and the time to the answer's end.
QJsonObject Current(quint16 port, double& ms) {
    const auto t0 = SteadyClock::now();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write("GET /api/current HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray bytes;
    while (socket.state() != QAbstractSocket::UnconnectedState && bench::MsSince(t0) < 10000)
        if (socket.waitForReadyRead(10000)) bytes += socket.readAll();
    bytes += socket.readAll();
    ms = bench::MsSince(t0);
    return QJsonDocument::fromJson(bytes.mid(bytes.indexOf("\r\n\r\n") + 4)).object();
}

bool AllValued(const QJsonObject& current) {
    int values = 0;
    for (const QJsonValue& page : current["pages"].toArray())
        for (const QJsonValue& e : page["entries"].toArray()) {
            if (!e["value"].isDouble()) return false;
            ++values;
        }
    return values > 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PtyStation station;
    if (!station.open()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    std::atomic<bool> stop{false};
    std::thread line([&] { station.run(stop); });
    const auto finish = [&](int code) {
        stop = true;
        line.join();
        return code;
    };

    bench::ServingSetup setup;
    setup.extraConfig = "[History]\nEnabled=0\n[Web]\nListen=127.0.0.1:0\n";
    std::string error;
    if (!setup.start(station.path(), kBaud, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return finish(2);
    }
    static const QRegularExpression at(
        QStringLiteral("web page at http://127\\.0\\.0\\.1:(\\d+)/"));
    quint16 port = 0;
    bench::Spin(
        [&] {
            const QRegularExpressionMatch m = at.match(QString::fromStdString(setup.journal()));
            if (m.hasMatch()) port = static_cast<quint16>(m.captured(1).toUInt());
            return port != 0;
        },
        10000);
    if (port == 0) {
        std::fprintf(stderr, "the copy serves no page: %s\n", setup.journal().c_str());
        return finish(2);
    }

    std::vector<double> over;  // answer time less the exchange's, per look
    int valued = 0;
    double longestExchange = 0;
    for (int i = 0; i < kLooks; ++i) {
        bench::RunFor(1500);  // older than the page's freshness, as at the start
        int before = 0;
        station.lastExchangeMs(before);
        double ms = 0;
        const QJsonObject current = Current(port, ms);
        int after = 0;
        const double exchange = station.lastExchangeMs(after);
        if (after == before || !AllValued(current)) {
            std::fprintf(stderr, "look %d: %s\n", i + 1,
                         after == before ? "no exchange was asked for" : "answered without values");
            continue;
        }
        ++valued;
        over.push_back(ms - exchange);
        longestExchange = std::max(longestExchange, exchange);
    }
    if (over.empty()) return finish(1);
    const bench::Figures f = bench::Summary(over);
    const double worst = *std::max_element(over.begin(), over.end());
    std::printf("/api/current after the readings aged, %d of %d answered with values\n", valued,
                kLooks);
    std::printf(
        "  answer beyond its exchange (at most %.1f ms at %d baud): median %.2f ms, "
        "worst %.2f ms\n",
        longestExchange, kBaud, f.median, worst);
    const bool met = valued == kLooks && worst <= kMarginMs;
    std::printf(
        "goal: /api/current right after start while serving answered with values in <= one "
        "exchange time + 10 ms: %s\n",
        met ? "met" : "MISSED");
    return finish(met ? 0 : 1);
}
