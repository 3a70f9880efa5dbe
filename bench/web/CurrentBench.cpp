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
#include "PacedStation.h"
#include "Serving.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kLooks = 15;
constexpr double kMarginMs = 10.0;

using bench::SteadyClock;

// The station's exchanges: how many there were, and the time of the last
// from its command read to its answer's last byte written.
class Exchanges {
  public:
    void add(SteadyClock::time_point read) {
        std::lock_guard<std::mutex> lock(mutex_);
        lastMs_ = bench::MsSince(read);
        ++count_;
    }
    double lastMs(int& count) {
        std::lock_guard<std::mutex> lock(mutex_);
        count = count_;
        return lastMs_;
    }

  private:
    std::mutex mutex_;
    double lastMs_ = 0;
    int count_ = 0;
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

// Whether every value one exchange can give has one: all but the pressure's
// tendency, which needs three hours of readings.
bool AllValued(const QJsonObject& current) {
    int values = 0;
    for (const QJsonValue& page : current["pages"].toArray())
        for (const QJsonValue& e : page["entries"].toArray()) {
            if (e["kind"].toString() == QStringLiteral("ptend")) continue;
            if (!e["value"].isDouble()) return false;
            ++values;
        }
    return values > 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Exchanges exchanges;
    bench::PacedStation station(
        kBaud,
        [] {
            return bench::PacedStation::Words{600 | 0x8000, 640 | 0x8000, 1013, 620, 455};
        },
        [&](SteadyClock::time_point read) { exchanges.add(read); });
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
        exchanges.lastMs(before);
        double ms = 0;
        const QJsonObject current = Current(port, ms);
        int after = 0;
        const double exchange = exchanges.lastMs(after);
        if (after == before || !AllValued(current)) {
            std::fprintf(stderr, "look %d: %s\n", i + 1,
                         after == before ? "no exchange was asked for" : "answered without values");
            continue;
        }
        ++valued;
        over.push_back(ms - exchange);
        longestExchange = std::max(longestExchange, exchange);
    }
    const bench::Figures f = over.empty() ? bench::Figures{} : bench::Summary(over);
    const double worst = over.empty() ? 0 : *std::max_element(over.begin(), over.end());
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
