// records_growth_bench: a simulated year of a station PC through the clock
// seam: eight kinds read four times a second, one minute's samples, archive
// and daily rows written a minute, KeepDays=30. Prints how much the history
// file grows in a year once its minute samples have reached their steady
// size: its growth over the 335 days after the first 30, each size taken
// with the file closed (no write-ahead log beside it), reckoned to 365
// days; and how long a minute's write takes. Exits 1 when a goal is missed
// (the write's goal is held to the median). It takes about three minutes:
// a year of seconds, four polls each.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "Clock.h"
#include "StationHistory.h"

namespace {

class SimulatedClock : public Clock {
  public:
    explicit SimulatedClock(std::int64_t start) : now_(start) {}
    std::int64_t now() const override { return now_; }
    void advance() { ++now_; }

  private:
    std::int64_t now_;
};

const char* const kKinds[] = {"temp", "humi", "press", "wind", "gust", "wdir", "rain", "tin"};
// KeepDays: after these the minute samples stay of one size.
constexpr int kSteadyDays = 30;

double FileMb(const QString& path) {
    return static_cast<double>(QFileInfo(path).size() + QFileInfo(path + "-wal").size()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    HistorySettings settings;
    settings.keepDays = kSteadyDays;
    StationHistory history(dir.path(), [&] { return settings; });
    // A year from 1 January 2026, local time of the PC.
    SimulatedClock clock(1767225600);
    const std::int64_t start = clock.now();
    const std::int64_t year = 365 * 86400;
    std::vector<Sample> samples;
    for (const char* k : kKinds) samples.push_back({k, 0.0f});
    std::vector<double> writes;
    double atMonth = 0;
    const auto t0 = bench::SteadyClock::now();
    for (; clock.now() < start + year; clock.advance()) {
        const std::int64_t s = clock.now() - start;
        for (int poll = 0; poll < 4; ++poll) {
            // Values that move like a station's, with a rain counter that
            // grows and is reset now and then.
            for (std::size_t k = 0; k < samples.size(); ++k)
                samples[k].value = static_cast<float>(10 * k + (s / 60 % 97) * 0.1 + poll * 0.01);
            samples[6].value = static_cast<float>((s / 3600) % 500 * 0.2);
            if (!history.sampleDue(clock.now())) {
                history.record(clock.now(), samples);  // returns at once
                continue;
            }
            const auto w0 = bench::SteadyClock::now();
            if (!history.record(clock.now(), samples)) {
                std::fprintf(stderr, "write failed: %s\n",
                             history.takeMessage().value_or("?").c_str());
                return 2;
            }
            writes.push_back(bench::MsSince(w0));
        }
        if (s == kSteadyDays * 86400) {
            // Closed, the file holds all its pages and its log is gone; the
            // next minute opens it again.
            history.close();
            atMonth = FileMb(history.filePath());
        }
    }
    history.close();
    const double atEnd = FileMb(history.filePath());
    const double growth = (atEnd - atMonth) * 365 / (365 - kSteadyDays);
    const bench::Figures f = bench::Summary(writes);
    std::printf("simulated a year (8 kinds, 4 polls a second, KeepDays=30) in %.0f s\n",
                bench::MsSince(t0) / 1000);
    const bool sizeOk = growth <= 25;
    std::printf(
        "goal: the history file grows <= 25 MB a year for eight kinds at four polls a second\n"
        "  measured: %.1f MB after the first %d days, %.1f MB after the year: %.1f MB a "
        "year: %s\n",
        atMonth, kSteadyDays, atEnd, growth, sizeOk ? "met" : "NOT met");
    const bool writeOk = f.median <= 2;
    std::printf(
        "goal: a minute's write (samples + archive + daily rows) <= 2 ms\n"
        "  measured: median %.3f ms, p99 %.3f ms over %zu minutes: %s\n",
        f.median, f.p99, writes.size(), writeOk ? "met" : "NOT met");
    return sizeOk && writeOk ? 0 : 1;
}
