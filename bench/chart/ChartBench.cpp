// Chart timings: drawing and JPEG-encoding a chart of one hour (60 pairs)
// and of twelve hours (72 pairs), and DownloadFile of a chart from an
// in-process chart server on loopback. Median and 99th percentile.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ChartAddress.h"
#include "ChartDrawing.h"
#include "ChartRequest.h"
#include "ChartServer.h"
#include "HttpDownload.h"

namespace {

// Both figures are in milliseconds.
struct Stats {
    double median;
    double p99;
};

// Takes its own copy, so sorting leaves the caller's order alone. There must be at least one
// value, as the size less one is used as an index.
Stats Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        // Picks the nearest rank without interpolating. For 200 runs p99 is 0.99 * 199 + 0.5 =
        // 197.51, so index 197, and the median is index 100, the upper of the two middle values.
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99)};
}

// A log of `count` samples, `step` minutes apart, as the server copy sends.
std::vector<chart::LogPair> Log(int count, int step) {
    std::vector<chart::LogPair> pairs;
    for (int i = 0; i < count; ++i) {
        // Times start at 08:00 and would wrap at midnight; 72 samples ten minutes apart end at 480
        // + 710 = 1190, which is 19:50.
        const int m = (8 * 60 + i * step) % 1440;
        char time[8], value[16];
        std::snprintf(time, sizeof time, "%02d:%02d", m / 60, m % 60);
        // A slow wave between 17.0 and 23.0 that begins at 20.0, the same in each run, so the
        // timings compare like with like.
        std::snprintf(value, sizeof value, "%.1f", 20 + 3 * std::sin(i / 7.0));
        pairs.push_back({time, value});
    }
    return pairs;
}

std::string PathOf(const std::string& address) {
    // The result is used unchecked, so the address must be one that parses.
    return chart::ParseHttpAddress(address)->path;
}

void BenchDrawing(const char* what, int count, int step, int runs) {
    const std::string address =
        chart::ChartAddress("http://h/chart/bench/", Log(count, step), "temp");
    // The address is built and parsed once, outside the timed loop; only drawing and encoding are
    // measured.
    const chartservice::ParsedRequest request = chartservice::ParseChartPath(PathOf(address));
    std::vector<double> ms;
    qsizetype bytes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        bytes = chartservice::ChartJpeg(*request.chart).size();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    const Stats s = Summarise(ms);
    std::printf("draw+encode %-18s median %7.3f ms  p99 %7.3f ms  (%lld bytes, %d runs)\n", what,
                s.median, s.p99, static_cast<long long>(bytes), runs);
}

void BenchDownload(int runs) {
    chartservice::ChartServer server;
    // Port 0 lets the system choose a free port, which server.port() then gives for the address.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::printf("download: cannot listen\n");
        return;
    }
    const std::string base =
        "http://127.0.0.1:" + std::to_string(server.port()) + "/chart/remote-temp/";
    // The same log as the 12 h drawing, so the difference between the two results is roughly the
    // cost of the transfer and the saving.
    const std::string address = chart::ChartAddress(base, Log(72, 10), "temp");
    chart::HttpDownload download;
    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        QEventLoop loop;
        QElapsedTimer t;
        t.start();
        // The download reports through the callback, which ends this run's event loop; the next
        // one starts only after that. A failed download is counted, and its time still enters the
        // figures.
        download.DownloadFile(address, "tmp/chart.jpg", [&](chart::DownloadResult r) {
            if (r != chart::DownloadResult::Saved) ++failures;
            loop.quit();
        });
        loop.exec();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    const Stats s = Summarise(ms);
    std::printf(
        "download 12 h chart (drawn by the server) median %7.3f ms  p99 %7.3f ms  (%d runs, "
        "%d failed)\n",
        s.median, s.p99, runs, failures);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform when it is constructed.
    // Offscreen lets the bench run without a display, and a platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // The downloads are saved under a relative path, so they land in this directory and are
    // removed with it at the end.
    QDir::setCurrent(dir.path());
    BenchDrawing("1 h, 60 pairs", 60, 1, 200);
    BenchDrawing("12 h, 72 pairs", 72, 10, 200);
    BenchDownload(100);
    return 0;
}
