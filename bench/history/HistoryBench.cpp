// history_bench: how long the log answers take on a station history that
// holds 30 days of one-minute samples for five kinds, the figure a client's
// chart waits for on the server copy. Also prints the time of one minute's
// write and of the daily removal of old samples, both made on the window
// thread. Exits 1 when the median answer takes 5 ms or more.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "HistoryFill.h"
#include "StationHistory.h"

namespace {

constexpr int kDays = 30;
constexpr int kRounds = 200;
constexpr double kGoalMs = 5.0;
const char* const kKinds[] = {"temp", "humi", "press", "tin", "hin"};

std::vector<Sample> Reading(float value) {
    std::vector<Sample> samples;
    for (const char* kind : kKinds) samples.push_back({kind, value});
    return samples;
}

bench::Figures Measure(StationHistory& history, const std::string& name, std::int64_t now,
                       std::size_t& lines) {
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const std::string answer = history.answer(name, kKinds[i % 5], now);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        lines = static_cast<std::size_t>(std::count(answer.begin(), answer.end(), '\n'));
    }
    return bench::Summary(std::move(ms));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));

    StationHistory history(dir.path(), [] { return HistorySettings{}; });
    // The first write makes the file and its tables.
    if (!history.record(now - std::int64_t{kDays} * 86400, Reading(20))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(history.filePath()));
        return 1;
    }
    QElapsedTimer fill;
    fill.start();
    const bool filled = bench::FillSamples(
        history.filePath(), now, kDays, {std::begin(kKinds), std::end(kKinds)},
        [](int, std::int64_t t) { return 20.0 + 5.0 * std::sin(static_cast<double>(t) / 7200.0); });
    if (!filled) {
        std::fprintf(stderr, "cannot fill %s\n", qPrintable(history.filePath()));
        return 1;
    }
    std::printf("history: %d days x 5 kinds of one-minute samples written in %.1f s\n", kDays,
                static_cast<double>(fill.elapsed()) / 1000.0);

    bool met = true;
    for (const char* name : {"log1h", "log12h"}) {
        std::size_t lines = 0;
        const bench::Figures f = Measure(history, name, now, lines);
        std::printf("answer %-6s (%zu lines): median %.3f ms, 99th percentile %.3f ms\n", name,
                    lines, f.median, f.p99);
        met = met && f.median < kGoalMs;
    }

    // The first write after the fill is a day after the first removal, so
    // it removes again (nearly nothing); the next is a plain minute's write;
    // a day later the oldest day of samples goes.
    struct Write {
        const char* what;
        std::int64_t time;
    } writes[] = {{"write with a removal of nothing", now},
                  {"plain minute's write", now + 60},
                  {"write with the removal of a day", now + 86400}};
    bool wrote = true;
    for (const Write& w : writes) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = history.record(w.time, Reading(21));
        std::printf("%s of 5 samples: %.3f ms%s\n", w.what,
                    static_cast<double>(timer.nsecsElapsed()) / 1e6, ok ? "" : " (failed)");
        wrote = wrote && ok;
    }

    std::printf("goal: median answer under %.0f ms: %s\n", kGoalMs, met ? "met" : "MISSED");
    return met && wrote ? 0 : 1;
}
