// Which retained discovery configs a station clears at start, on a real
// mosquitto: only those whose device names this station, never another
// station's whose ids merely share the prefix, and never an oversized
// payload, which is dropped before it is copied.
#include <gtest/gtest.h>
#include <malloc.h>

#include <fstream>
#include <memory>
#include <string>

#include "FakeTimers.h"
#include "JournalCapture.h"
#include "MosquittoBroker.h"
#include "MosquittoTransport.h"
#include "MqttPublisher.h"
#include "MqttSubscriber.h"
#include "WaitUntil.h"

using namespace mqtt;

namespace {

std::string Config(const std::string& topic) {
    return "homeassistant/sensor/" + topic + "/config";
}

// A discovery config as Home Assistant reads it: the device's identifiers
// and the entity's unique_id.
std::string Payload(const std::string& identifier, const std::string& uniqueId) {
    return "{\"device\":{\"identifiers\":[\"" + identifier +
           "\"],\"name\":\"x\"},\"unique_id\":\"" + uniqueId + "\",\"state_topic\":\"x\"}";
}

// A copy's feed for station `station` with the example maps.
struct Station {
    Station(const MosquittoBroker& broker, const std::string& station) {
        settings.enabled = true;
        settings.host = broker.host();
        settings.port = broker.port();
        settings.station = station;
        settings.topic = "wiatrownik/" + station;
        publisher = std::make_unique<MqttPublisher>(settings, station, "", transport, timers,
                                                    [this] { return timers.NowMs(); });
        PageMaps pages;
        pages[0].entries = ReadDataMap(MAPS_DIR "/1_Pogoda.txt");
        publisher->setPages(pages);
    }
    bool Online() {
        publisher->start();
        return WaitUntil([&] { return publisher->status() == MqttStatus::Online; });
    }

    MqttSettings settings;
    FakeTimers timers;
    MosquittoTransport transport;
    std::unique_ptr<MqttPublisher> publisher;
};

// kB from a line of /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// True when the kernel took it: the peak is then where the RSS is now.
bool ResetPeakRss() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.close();
    return !refs.fail() && StatusKb("VmHWM") - StatusKb("VmRSS") < 8 * 1024;
}

class OwnConfigsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(broker.Start(error)) << error;
    }
    void Watch(const std::string& filter) {
        std::string error;
        ASSERT_TRUE(watcher.Connect(broker.host(), broker.port(), filter, error)) << error;
    }
    // Publishes a retained config and waits until the broker holds it.
    void Retain(const std::string& topic, const std::string& payload) {
        ASSERT_TRUE(watcher.Publish(topic, payload, true));
        ASSERT_TRUE(WaitUntil([&] { return watcher.LastPayload(topic) == payload; })) << topic;
    }
    // Once the station has cleared `marker`, a stale config of its own
    // that comes after every retained one, all its clearing is seen.
    void ClearedUpTo(const std::string& marker, const std::string& identifier) {
        const int seen = watcher.Count(marker);
        ASSERT_TRUE(watcher.Publish(marker, Payload(identifier, identifier + "_marker"), true));
        ASSERT_TRUE(WaitUntil([&] {
            return watcher.Count(marker) >= seen + 2 && watcher.LastPayload(marker).empty();
        }));
    }

    MosquittoBroker broker;
    MqttSubscriber watcher;
    JournalCapture journal;
};

}  // namespace

TEST_F(OwnConfigsTest, AStationClearsOnlyConfigsWhoseDeviceIsItsOwn) {
    Watch("homeassistant/#");
    // The other station has run here: its configs are retained.
    {
        Station ogrod(broker, "stacja_ogrod");
        ASSERT_TRUE(ogrod.Online());
        ASSERT_TRUE(WaitUntil([&] { return watcher.Count(Config("stacja_ogrod_press")) > 0; }));
        ogrod.publisher->stop();
    }
    const std::string ogrodTemp = Config("stacja_ogrod_temp");
    const std::string ogrodPayload = watcher.LastPayload(ogrodTemp);
    ASSERT_NE(ogrodPayload.find("\"wiatrownik_stacja_ogrod\""), std::string::npos) << ogrodPayload;
    // A config of this station's own that no entry has any more, and one
    // with this station's prefix that names another device.
    const std::string staleOwn = Config("stacja_wind");
    const std::string foreign = Config("stacja_rain");
    Retain(staleOwn, Payload("wiatrownik_stacja", "wiatrownik_stacja_wind"));
    Retain(foreign, Payload("wiatrownik_stacja_", "wiatrownik_stacja_rain"));

    Station stacja(broker, "stacja");
    ASSERT_TRUE(stacja.Online());
    ASSERT_TRUE(WaitUntil([&] { return watcher.LastPayload(staleOwn).empty(); }));
    ClearedUpTo(Config("stacja_marker"), "wiatrownik_stacja");

    for (const std::string& kept : {ogrodTemp, Config("stacja_ogrod_humi"), foreign})
        for (const MqttSubscriber::Seen& seen : watcher.All())
            EXPECT_FALSE(seen.topic == kept && seen.payload.empty()) << kept << " was cleared";
    // What the broker holds now, as a new subscriber finds it.
    MqttSubscriber late;
    std::string error;
    ASSERT_TRUE(late.Connect(broker.host(), broker.port(), "homeassistant/#", error)) << error;
    ASSERT_TRUE(WaitUntil([&] { return late.Count(Config("stacja_temp")) == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return late.LastPayload(ogrodTemp) == ogrodPayload; }));
    EXPECT_TRUE(WaitUntil([&] { return late.Count(foreign) == 1; }));
    EXPECT_EQ(late.Count(staleOwn), 0);
}

TEST_F(OwnConfigsTest, AnOversizedConfigIsDroppedBeforeItIsCopied) {
    constexpr long kPayloadBytes = 64L * 1024 * 1024;
    // A stale config of this very station, but far over the 64 KiB bound:
    // were it read, it would be cleared.
    const std::string big = Config("stacja_big");
    std::size_t bigBytes = 0;
    {
        std::string payload = Payload("wiatrownik_stacja", "wiatrownik_stacja_big");
        payload.insert(payload.size() - 1, ",\"pad\":\"" + std::string(kPayloadBytes, 'x') + "\"");
        bigBytes = payload.size();
        // The watcher is told of it on a topic of its own, so it never holds
        // the payload itself; the broker has it once the mark that follows
        // on the same connection is back.
        MqttSubscriber sender;
        std::string error;
        ASSERT_TRUE(sender.Connect(broker.host(), broker.port(), "mark", error)) << error;
        ASSERT_TRUE(sender.Publish(big, payload, true));
        ASSERT_TRUE(sender.Publish("mark", "1", false));
        ASSERT_TRUE(WaitUntil([&] { return sender.Count("mark") == 1; }, 60000));
    }
    const std::string marker = Config("stacja_marker");
    Watch(marker);
    ::malloc_trim(0);
    const bool measured = ResetPeakRss();
    const long before = StatusKb("VmHWM");

    Station stacja(broker, "stacja");
    ASSERT_TRUE(stacja.Online());
    const std::string dropped =
        "MQTT: pominięto wiadomość z " + big + " (" + std::to_string(bigBytes) + " B";
    ASSERT_TRUE(WaitUntil([&] { return journal.contains(dropped); }, 60000));
    const long growthKb = StatusKb("VmHWM") - before;

    // Named once, however often the broker sends it again.
    ClearedUpTo(marker, "wiatrownik_stacja");
    stacja.publisher->stop();
    ASSERT_TRUE(stacja.Online());
    ClearedUpTo(marker, "wiatrownik_stacja");
    int named = 0;
    for (const std::string& line : journal.lines) named += line.find(dropped) != std::string::npos;
    EXPECT_EQ(named, 1);
    // Not cleared: the broker still holds it.
    {
        MqttSubscriber late;
        std::string error;
        ASSERT_TRUE(late.Connect(broker.host(), broker.port(), big, error)) << error;
        ASSERT_TRUE(WaitUntil([&] { return late.Count(big) == 1; }, 60000));
        EXPECT_EQ(late.LastPayload(big).size(), bigBytes);
    }

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory: peak RSS says nothing here";
#endif
    if (!measured) GTEST_SKIP() << "this kernel cannot reset the peak RSS";
    // libmosquitto holds the packet and its own message (two payloads);
    // one more copy on our side would add a third.
    const long libraryKb = 2 * kPayloadBytes / 1024;
    EXPECT_LT(growthKb, libraryKb + kPayloadBytes / 1024 / 2)
        << "peak RSS grew by " << growthKb / 1024 << " MB";
}
