// exported_page_bench: the page --export-page writes, in headless chromium,
// signed in anonymously over a private Prosody's WebSocket (the page served
// by the same Prosody), following the station's items published by a
// station-like publisher (python3-slixmpp). Two figures: from the start of
// a load to the first values on the page, over 10 loads (every load
// counts), and from the station publishing a reading to its values on the
// page, over 200 readings at 10 a second. Prints the goal and "met" or
// "MISSED"; exits 1 when a goal is missed, 2 when something did not start.
// Takes about 50 s.
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <cstdio>
#include <ctime>
#include <map>

#include "BenchSupport.h"
#include "FixedFeed.h"
#include "HeadlessBrowser.h"
#include "PageExport.h"
#include "ProsodyServer.h"
#include "StationPublisher.h"
#include "WebJson.h"

namespace {

constexpr int kLoads = 10;
constexpr int kReadings = 200;
constexpr int kGapMs = 100;
constexpr double kLoadGoalMs = 250;
constexpr double kReadingGoalMs = 50;
const char* const kNode = "wiatrownik/bench";
const char* const kPassword = "stacja-pass";

std::string Item(web::IsoClock& clock, std::int64_t time, float temp) {
    Readings r{};
    r[0][0] = {true, temp, 3};
    r[0][1] = {true, 64.0f, 2};
    r[0][2] = {true, 1013.0f, 2};
    r[1][0] = {true, 22.0f, 1};
    r[1][1] = {true, 45.5f, 0};
    return ReadingsPayload(web::CurrentJson(
        clock, time, web::CurrentBody(bench::FixedFeed::ExamplePages(), r, web::LinkStatus::Ok)));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The page's Prosody as the example configuration sets it up.
    ProsodyServer site(ProsodyServer::Setup::Example);
    std::string error;
    if (!site.Register("stacja", kPassword, error) || !site.Start(error)) {
        std::fprintf(stderr, "prosody: %s\n", error.c_str());
        return 2;
    }
    web::PageConfig config;
    config.webSocket = site.webSocketUrl();
    config.service = site.pubsubService();
    config.nodes = {kNode};
    config.visitorDomain = site.visitorDomain();
    config.owner = site.stationJid();
    if (const std::string e = web::ExportPage(site.pageDirectory(), config); !e.empty()) {
        std::fprintf(stderr, "export: %s\n", e.c_str());
        return 2;
    }
    StationPublisher publisher;
    if (!publisher.Start(site.port(), site.stationJid(), kPassword, site.pubsubService(),
                         {kNode, std::string(kNode) + "/day"}, error)) {
        std::fprintf(stderr, "publisher: %s\n", error.c_str());
        return 2;
    }
    web::IsoClock clock;
    const std::int64_t base = std::time(nullptr) - 3600;
    if (!publisher.Publish(kNode, "current", Item(clock, base, 20.0f), error)) {
        std::fprintf(stderr, "publish: %s\n", error.c_str());
        return 2;
    }
    HeadlessBrowser browser;
    if (!browser.failure().empty()) {
        std::fprintf(stderr, "chromium: %s\n", browser.failure().c_str());
        return 2;
    }

    // Loads: the page's own clock from the start of navigation to the first
    // values drawn, the first (a visitor's first, with nothing cached) too.
    std::vector<double> loads;
    for (int i = 0; i < kLoads; ++i) {
        if (!browser.navigate(site.pageUrl()) ||
            !browser.waitFor(QStringLiteral("window.wiatrownikFirstValues !== undefined"), 30000)) {
            std::fprintf(stderr, "the page showed no values\n");
            return 2;
        }
        loads.push_back(
            browser.evaluate(QStringLiteral("window.wiatrownikFirstValues")).toDouble());
    }

    // Readings: the wall clock when one is handed to the publisher, and when
    // the page drew it (the same machine's clock).
    std::map<std::string, double> sent;
    for (int i = 1; i <= kReadings; ++i) {
        const std::int64_t t = base + i;
        sent[clock.format(t)] = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
        publisher.Send(kNode, "current", Item(clock, t, 20.0f + static_cast<float>(i % 50) / 10));
        bench::RunFor(kGapMs);
    }
    if (!publisher.Drain(error)) {
        std::fprintf(stderr, "publish: %s\n%s\n", error.c_str(), site.Log().c_str());
        return 2;
    }
    const std::string last = clock.format(base + kReadings);
    if (!browser.waitFor(
            QString("window.wiatrownikShown.some(function (s) { return s[0] === '%1'; })")
                .arg(QString::fromStdString(last)),
            30000)) {
        std::fprintf(stderr, "the page missed the last reading\n");
        return 2;
    }
    const QJsonArray shown = browser.evaluate(QStringLiteral("window.wiatrownikShown")).toArray();
    std::vector<double> delays;
    for (const QJsonValue& s : shown) {
        const auto it = sent.find(s.toArray().at(0).toString().toStdString());
        if (it != sent.end()) delays.push_back(s.toArray().at(1).toDouble() - it->second);
    }
    if (delays.empty()) return 2;
    const bench::Figures load = bench::Summary(loads);
    const double worstLoad = *std::max_element(loads.begin(), loads.end());
    const bench::Figures reading = bench::Summary(delays);
    const bool loadMet = worstLoad <= kLoadGoalMs;
    const bool readingMet = reading.p99 <= kReadingGoalMs;
    std::printf(
        "exported page, anonymous over WebSocket (Prosody on loopback, headless chromium)\n");
    std::printf("load -> first values: median %.1f ms, worst of %d loads %.1f ms\n", load.median,
                kLoads, worstLoad);
    std::printf("goal: load → first values ≤ 250 ms: %s\n", loadMet ? "met" : "MISSED");
    std::printf("reading -> values on the page: %zu of %d readings, median %.1f ms, p99 %.1f ms\n",
                delays.size(), kReadings, reading.median, reading.p99);
    std::printf("goal: reading → values on the page p99 ≤ 50 ms: %s\n",
                readingMet ? "met" : "MISSED");
    return loadMet && readingMet && delays.size() == kReadings ? 0 : 1;
}
