// The MQTT feed's figures against a private mosquitto on loopback: the
// time from a reading to its state message at a subscriber, and the CPU the
// publishing costs at 4 polls a second with values that change every poll
// (the same run without the feed is the baseline). Exits 1 when a goal is
// missed, 2 when it cannot run.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "BenchSupport.h"
#include "MosquittoBroker.h"
#include "MosquittoTransport.h"
#include "MqttPublisher.h"
#include "MqttSubscriber.h"
#include "ValueText.h"

using namespace mqtt;

namespace {

constexpr const char* kTopic = "wiatrownik/bench";
constexpr int kSamples = 500;
constexpr int kPollMs = 250;
constexpr int kCpuRunMs = 12000;
constexpr int kCpuPairs = 3;  // runs with and without the feed, taken in turn
constexpr double kLatencyGoalMs = 10.0;
constexpr double kCpuGoalPercent = 0.05;

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

PageMaps Maps() {
    PageMaps pages;
    pages[0].entries = ReadDataMap(MAPS_DIR "/1_Pogoda.txt");
    pages[1].entries = ReadDataMap(MAPS_DIR "/2_Dom.txt");
    return pages;
}

// Readings where every value differs from the poll before.
Readings Poll(int n) {
    Readings r{};
    const float f = static_cast<float>(n % 1000) / 10.f;
    r[0][0] = {true, 10.f + f, 0};
    r[0][1] = {true, 40.f + f, 0};
    r[0][2] = {true, 990.f + f, 0};
    r[1][0] = {true, 20.f + f, 0};
    r[1][1] = {true, 30.f + f, 0};
    return r;
}

// CPU seconds of a run at 4 polls/s; the feed only when given.
double RunPolls(MqttPublisher* publisher, int& polls) {
    QTimer poll;
    int n = 100000;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const Readings r = Poll(++n);
        if (publisher) publisher->setReadings(r);
        ++polls;
    });
    // An idle event loop: only the polls wake it.
    QEventLoop loop;
    QTimer::singleShot(kCpuRunMs, &loop, &QEventLoop::quit);
    const double cpu0 = CpuSeconds();
    poll.start(kPollMs);
    loop.exec();
    poll.stop();
    return CpuSeconds() - cpu0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MosquittoBroker broker;
    std::string error;
    if (!broker.Start(error)) {
        std::fprintf(stderr, "mqtt_bench: %s\n", error.c_str());
        return 2;
    }
    MqttSettings settings;
    settings.enabled = true;
    settings.host = broker.host();
    settings.port = broker.port();
    settings.station = "bench";
    settings.topic = kTopic;
    QtTimers timers;
    MosquittoTransport transport;
    MqttPublisher publisher(settings, "bench", "", transport, timers);
    publisher.setPages(Maps());
    publisher.start();
    if (!bench::Spin([&] { return publisher.status() == MqttStatus::Online; }, 10000)) {
        std::fprintf(stderr, "mqtt_bench: the feed did not connect\n");
        return 2;
    }

    // Reading -> state message at a subscriber.
    auto subscriber = std::make_unique<MqttSubscriber>();
    const std::string stateTopic = std::string(kTopic) + "/temp/state";
    if (!subscriber->Connect(broker.host(), broker.port(), stateTopic, error)) {
        std::fprintf(stderr, "mqtt_bench: %s\n", error.c_str());
        return 2;
    }
    std::vector<double> latencies;
    for (int i = 0; i < kSamples; ++i) {
        const Readings r = Poll(i);
        const std::string want = ValueNumber(r[0][0].value, 1);  // the map's divisor 10
        subscriber->Clear();
        const auto t0 = bench::SteadyClock::now();
        publisher.setReadings(r);
        MqttSubscriber::Seen seen;
        if (!bench::Spin([&] { return subscriber->Last(stateTopic, seen) && seen.payload == want; },
                         5000)) {
            std::fprintf(stderr, "mqtt_bench: state %s never came\n", want.c_str());
            return 2;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(seen.at - t0).count());
        bench::Spin([&] { return bench::MsSince(t0) >= 10; }, 100);  // a poll's pace, faster
    }
    subscriber.reset();
    const bench::Figures f = bench::Summary(latencies);
    const bool latencyMet = f.p99 <= kLatencyGoalMs;
    std::printf("reading -> state message at a subscriber (%d readings, loopback):\n", kSamples);
    std::printf("  median %.3f ms, p99 %.3f ms (goal: p99 <= %.0f ms): %s\n", f.median, f.p99,
                kLatencyGoalMs, latencyMet ? "met" : "MISSED");

    // CPU of the publishing at 4 polls/s: runs with the feed, less the same
    // runs without it, taken in turn so a change in the machine's load
    // falls on both alike.
    int fedPolls = 0;
    int basePolls = 0;
    double fedCpu = 0;
    double baseCpu = 0;
    for (int i = 0; i < kCpuPairs; ++i) {
        fedCpu += RunPolls(&publisher, fedPolls);
        baseCpu += RunPolls(nullptr, basePolls);
    }
    const double runS = kCpuPairs * kCpuRunMs / 1000.0;
    const double withFeed = fedCpu / runS * 100.0;
    const double baseline = baseCpu / runS * 100.0;
    const double cost = std::max(0.0, withFeed - baseline);
    const bool cpuMet = cost <= kCpuGoalPercent && fedPolls > 0;
    std::printf(
        "publishing at 4 polls/s with changing values (%d polls, %d runs of %d s each way):\n",
        fedPolls, kCpuPairs, kCpuRunMs / 1000);
    std::printf("  with the feed %.4f %%, without %.4f %% of one core\n", withFeed, baseline);
    std::printf("  publishing costs %.4f %% of a core (goal: <= %.2f %% of a core): %s\n", cost,
                kCpuGoalPercent, cpuMet ? "met" : "MISSED");
    publisher.stop();
    return latencyMet && cpuMet ? 0 : 1;
}
