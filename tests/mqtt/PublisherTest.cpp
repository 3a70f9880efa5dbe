// The feed against a real broker: Debian's mosquitto on a loopback port,
// and a subscriber that sees what Home Assistant would. Timers of the feed
// are fake, so back-off and refresh run without waiting; the connection is
// real.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "FakeTimers.h"
#include "JournalCapture.h"
#include "MosquittoBroker.h"
#include "MosquittoTransport.h"
#include "MqttPublisher.h"
#include "MqttSubscriber.h"
#include "ReadingDemand.h"
#include "ValueCases.h"
#include "WaitUntil.h"

using namespace mqtt;

namespace {

// The feed gets this name twice, in its settings and as the constructor's station argument. The
// tests expect it in config topics as "stacja1_temp" and in unique ids as
// "wiatrownik_stacja1_temp".
constexpr const char* kStation = "stacja1";
constexpr const char* kTopic = "wiatrownik/stacja1";

// The page and entry order here has to match the slots that Values() fills: temp, humi and press
// on page 0, tin and hin on page 1.
PageMaps ExampleMaps() {
    PageMaps pages;
    pages[0].entries = ReadDataMap(MAPS_DIR "/1_Pogoda.txt");
    pages[1].entries = ReadDataMap(MAPS_DIR "/2_Dom.txt");
    return pages;
}

// Each reading lands in the slot of its map entry, with its present flag set. Slots not named here
// stay value-initialised, so they count as not present.
Readings Values(float temp, float humi, float press, float tin, float hin) {
    Readings r{};
    r[0][0] = {true, temp, 0};
    r[0][1] = {true, humi, 0};
    r[0][2] = {true, press, 0};
    r[1][0] = {true, tin, 0};
    r[1][1] = {true, hin, 0};
    return r;
}

// T("temp/state") gives "wiatrownik/stacja1/temp/state".
std::string T(const std::string& rest) {
    return std::string(kTopic) + "/" + rest;
}

// A feed on the broker with the example maps.
struct Feed {
    // Builds the publisher but does not start it, so a test can set readings, link or other pages
    // first and see them go out with the first connection.
    Feed(const MosquittoBroker& broker, const std::string& user = {},
         const std::string& password = {}) {
        settings.enabled = true;
        // A TLS client checks the certificate against the host name it was told to reach, so the
        // TLS setup connects by name instead of by the broker's address.
        settings.host = broker.setup() == MosquittoBroker::Setup::Tls ? "localhost" : broker.host();
        settings.port = broker.port();
        settings.tls = broker.setup() == MosquittoBroker::Setup::Tls;
        if (settings.tls) settings.caFile = broker.certificateFile();
        settings.user = user;
        settings.station = kStation;
        settings.topic = kTopic;
        // The clock reads the same fake timers that a test advances, so due times and elapsed time
        // move together. It captures this, so a Feed has to stay where it was built.
        publisher = std::make_unique<MqttPublisher>(settings, kStation, password, transport, timers,
                                                    [this] { return timers.NowMs(); });
        publisher->setPages(ExampleMaps());
    }
    // Only waits, and returns false when the time runs out. Unlike a start, it changes nothing, so
    // publisher->start() has to come first.
    bool Online() {
        return WaitUntil([&] { return publisher->status() == MqttStatus::Online; });
    }

    MqttSettings settings;
    FakeTimers timers;
    MosquittoTransport transport;
    // Declared last and so destroyed first, while the timers its clock reads still exist.
    std::unique_ptr<MqttPublisher> publisher;
};

class MqttBrokerTest : public ::testing::Test {
  protected:
    // Has to run before Feed or Subscribe, since both dereference the broker made here. In the
    // password setup the account is added before the broker starts.
    void StartBroker(MosquittoBroker::Setup setup = MosquittoBroker::Setup::Anonymous) {
        broker = std::make_unique<MosquittoBroker>(setup);
        std::string error;
        if (setup == MosquittoBroker::Setup::Password) {
            ASSERT_TRUE(broker->AddUser("stacja", "tajne-haslo", error)) << error;
        }
        ASSERT_TRUE(broker->Start(error)) << error;
    }
    // Picks the host, login and certificate that fit the broker's setup. When it is called
    // matters: before the feed starts, the subscriber sees each message live; afterwards it first
    // gets what the broker has retained.
    void Subscribe(const std::string& filter = "#") {
        std::string error;
        const bool tls = broker->setup() == MosquittoBroker::Setup::Tls;
        const bool password = broker->setup() == MosquittoBroker::Setup::Password;
        ASSERT_TRUE(subscriber.Connect(tls ? "localhost" : broker->host(), broker->port(), filter,
                                       error, password ? "stacja" : "",
                                       password ? "tajne-haslo" : "",
                                       tls ? broker->certificateFile() : ""))
            << error;
    }
    // Compares only the latest payload on the topic, so it suits values that settle. A payload
    // soon replaced by another may be missed; for those the tests count messages.
    bool Sees(const std::string& topic, const std::string& payload) {
        return WaitUntil([&] { return subscriber.LastPayload(topic) == payload; });
    }

    std::unique_ptr<MosquittoBroker> broker;
    MqttSubscriber subscriber;
    JournalCapture journal;
};

}  // namespace

TEST_F(MqttBrokerTest, DiscoveryConfigsForTheExampleMapsAreRetained) {
    StartBroker();
    Feed feed(*broker);
    feed.publisher->start();
    ASSERT_TRUE(feed.Online());
    EXPECT_TRUE(journal.contains("MQTT connected to 127.0.0.1:" + std::to_string(broker->port())));
    // Online comes with the broker's answer to the connect; the configs go
    // out after it. A watcher that waits for the last of them knows the
    // broker holds them all.
    MqttSubscriber watcher;
    std::string error;
    ASSERT_TRUE(watcher.Connect(broker->host(), broker->port(), "homeassistant/#", error)) << error;
    ASSERT_TRUE(
        WaitUntil([&] { return watcher.Count("homeassistant/sensor/stacja1_hin/config") > 0; }));
    // A subscriber that comes later gets them from the broker's store.
    Subscribe("homeassistant/#");
    // The id goes into both the config topic and the unique_id; the fragment is the one part of
    // the payload checked for that entry.
    struct Expected {
        std::string id, fragment;
    };
    const Expected expected[] = {
        {"temp", "\"device_class\":\"temperature\""},
        {"humi", "\"device_class\":\"humidity\""},
        {"press", "\"device_class\":\"atmospheric_pressure\""},
        {"tin", "\"name\":\"Temperatura w domu\""},
        {"hin", "\"unit_of_measurement\":\"%\""},
    };
    for (const Expected& e : expected) {
        const std::string topic = std::string("homeassistant/sensor/stacja1_") + e.id + "/config";
        ASSERT_TRUE(WaitUntil([&] { return subscriber.Count(topic) > 0; })) << topic;
        MqttSubscriber::Seen seen;
        ASSERT_TRUE(subscriber.Last(topic, seen));
        // A broker sets the retain flag on messages it delivers from its store to a new
        // subscription. That is why this subscriber connects only after the watcher has seen the
        // configs go out.
        EXPECT_TRUE(seen.retained) << topic;
        EXPECT_NE(seen.payload.find(e.fragment), std::string::npos) << seen.payload;
        EXPECT_NE(seen.payload.find("\"unique_id\":\"wiatrownik_stacja1_" + e.id + "\""),
                  std::string::npos)
            << seen.payload;
    }
    // The link's connectivity sensor comes with them.
    ASSERT_TRUE(WaitUntil(
        [&] { return subscriber.Count("homeassistant/binary_sensor/stacja1_link/config") > 0; }));
    EXPECT_NE(subscriber.LastPayload("homeassistant/binary_sensor/stacja1_link/config")
                  .find("\"device_class\":\"connectivity\""),
              std::string::npos);
}

TEST_F(MqttBrokerTest, StatesFollowTheValuesAndStayRetained) {
    StartBroker();
    Subscribe();
    Feed feed(*broker);
    // Link and readings are given before the start; the feed keeps them and publishes them once
    // the broker has answered.
    feed.publisher->setLink(LinkStatus::Ok);
    feed.publisher->setReadings(Values(21.5f, 64.f, 1013.f, 22.3f, 40.f));
    feed.publisher->start();
    ASSERT_TRUE(feed.Online());
    EXPECT_TRUE(Sees(T("status"), "online"));
    EXPECT_TRUE(Sees(T("link"), "ok"));
    EXPECT_TRUE(Sees(T("temp/state"), "21.5"));
    EXPECT_TRUE(Sees(T("humi/state"), "64"));
    EXPECT_TRUE(Sees(T("tin/state"), "22.3"));
    EXPECT_TRUE(Sees(T("temp/availability"), "online"));

    // A change goes out; a value that stays does not, until the refresh.
    feed.publisher->setReadings(Values(21.7f, 64.f, 1013.f, 22.3f, 40.f));
    EXPECT_TRUE(Sees(T("temp/state"), "21.7"));
    // Taken after 21.7 has arrived. The fake clock has not moved yet, so all publishing so far
    // happened at one and the same fake moment.
    const int humiBefore = subscriber.Count(T("humi/state"));
    feed.publisher->setReadings(Values(21.7f, 64.f, 1013.f, 22.3f, 40.f));
    // One second short of the refresh: the unchanged humidity must still be held back, even though
    // the readings are set again.
    feed.timers.Advance(MqttPublisher::kRefreshMs - 1000);
    feed.publisher->setReadings(Values(21.7f, 64.f, 1013.f, 22.3f, 40.f));
    // A message that must not come cannot be waited for, so real time is given for a wrong one to
    // arrive over the connection.
    RunEventsFor(200);
    EXPECT_EQ(subscriber.Count(T("humi/state")), humiBefore);
    // With the earlier advance this adds up to exactly kRefreshMs, so the unchanged 64 goes out
    // once more.
    feed.timers.Advance(1000);
    EXPECT_TRUE(WaitUntil([&] { return subscriber.Count(T("humi/state")) == humiBefore + 1; }));

    // An empty gauge: its availability goes offline, its last state stays.
    Readings gone = Values(21.7f, 64.f, 1013.f, 22.3f, 40.f);
    // Only the flag changes; the 21.7 stays in the slot. The late subscriber below therefore finds
    // the state "21.7" next to the availability "offline", while hin stays online.
    gone[0][0].present = false;
    feed.publisher->setReadings(gone);
    feed.publisher->setLink(LinkStatus::NoAnswer);
    EXPECT_TRUE(Sees(T("temp/availability"), "offline"));
    EXPECT_TRUE(Sees(T("link"), "no-answer"));

    // What a new subscriber finds: every one retained.
    MqttSubscriber late;
    std::string error;
    ASSERT_TRUE(late.Connect(broker->host(), broker->port(), std::string(kTopic) + "/#", error))
        << error;
    const std::pair<std::string, std::string> retained[] = {
        {T("status"), "online"},    {T("link"), "no-answer"},
        {T("temp/state"), "21.7"},  {T("temp/availability"), "offline"},
        {T("press/state"), "1013"}, {T("hin/availability"), "online"},
    };
    for (const auto& [topic, payload] : retained) {
        EXPECT_TRUE(WaitUntil([&] { return late.LastPayload(topic) == payload; })) << topic;
        MqttSubscriber::Seen seen;
        EXPECT_TRUE(late.Last(topic, seen) && seen.retained) << topic;
    }

    // A clean stop says offline itself.
    feed.publisher->stop();
    // A broker sends a client's will only when the connection ends without a proper disconnect, so
    // after a clean stop this message has to come from the feed.
    EXPECT_TRUE(Sees(T("status"), "offline"));
}

// Every value of the shared table, its entry's divisor from a data map: the
// state as the table's number, and the precision Home Assistant shows.
TEST_F(MqttBrokerTest, StatesAreTheValuesWithTheDecimalsOfTheirDivisor) {
    StartBroker();
    Subscribe();
    Feed feed(*broker);
    PageMaps pages;
    Readings readings{};
    // Fills page after page: case 0 is page 0, key 0, and case kMaxEntries is page 1, key 0. The
    // reading uses the same page and key as its map entry, which is how the two are matched.
    for (std::size_t i = 0; i < std::size(kValueCases); ++i) {
        const auto page = i / kMaxEntries;
        const auto key = static_cast<unsigned>(i % kMaxEntries);
        Data d;
        // Two bytes for each word, so no two entries overlap. The cast to one byte holds up to i =
        // 127.
        d.offset = static_cast<std::uint8_t>(2 * i);
        // The kind becomes the id in the topics: case 3 is read back from "v3/state" and
        // "stacja1_v3/config".
        d.kind = "v" + std::to_string(i);
        d.title = d.kind;
        d.divisor = kValueCases[i].divisor;
        pages[page].entries[key] = d;
        readings[page][key] = {true, kValueCases[i].value, 0};
    }
    // Replaces the example maps set by Feed's constructor, before the start, so the configs are
    // made from these entries.
    feed.publisher->setPages(pages);
    feed.publisher->setReadings(readings);
    feed.publisher->start();
    ASSERT_TRUE(feed.Online());
    for (std::size_t i = 0; i < std::size(kValueCases); ++i) {
        const ValueCase& c = kValueCases[i];
        const std::string id = "v" + std::to_string(i);
        EXPECT_TRUE(Sees(T(id + "/state"), c.number)) << c.text;
        const std::string config = "homeassistant/sensor/stacja1_" + id + "/config";
        ASSERT_TRUE(WaitUntil([&] { return subscriber.Count(config) > 0; })) << config;
        EXPECT_NE(subscriber.LastPayload(config).find("\"suggested_display_precision\":" +
                                                      std::to_string(c.decimals)),
                  std::string::npos)
            << subscriber.LastPayload(config);
    }
}

TEST_F(MqttBrokerTest, ConnectsAgainAfterTheBrokerRestarts) {
    StartBroker();
    Feed feed(*broker);
    feed.publisher->setReadings(Values(20.f, 50.f, 1000.f, 21.f, 45.f));
    feed.publisher->start();
    ASSERT_TRUE(feed.Online());

    broker->Halt();
    ASSERT_TRUE(WaitUntil([&] { return feed.publisher->status() == MqttStatus::Waiting; }));
    EXPECT_TRUE(journal.contains("MQTT connection to 127.0.0.1:" + std::to_string(broker->port()) +
                                 " down"));
    EXPECT_TRUE(journal.contains("connecting again in 5 s, then waiting up to 5 min"));
    // A try while the broker is away fails and waits twice as long.
    EXPECT_EQ(feed.publisher->nextDelayMs(), 10000);
    feed.timers.Advance(5000);
    // The status was Waiting before the try too, so it cannot show that the try is over. The delay
    // doubling from 10 s to 20 s can.
    ASSERT_TRUE(WaitUntil([&] { return feed.publisher->nextDelayMs() == 20000; }));
    EXPECT_EQ(feed.publisher->status(), MqttStatus::Waiting);

    std::string error;
    ASSERT_TRUE(broker->Resume(error)) << error;
    Subscribe();
    // The failed try left a wait of 10 s, so this sets off the second try, the one that succeeds
    // and is counted in the journal line below.
    feed.timers.Advance(10000);
    ASSERT_TRUE(feed.Online());
    EXPECT_TRUE(journal.contains("again after 2 tries"));
    // Nothing sets the readings again after the restart: the 20 is the value given before the
    // first start.
    EXPECT_TRUE(Sees(T("temp/state"), "20"));
    EXPECT_TRUE(Sees(T("status"), "online"));
}

TEST_F(MqttBrokerTest, PasswordFileAcceptsTheRightLoginAndARefusalIsNotRetried) {
    StartBroker(MosquittoBroker::Setup::Password);
    {
        // The block destroys this feed before the next one, with the same station and topic,
        // connects.
        Feed feed(*broker, "stacja", "tajne-haslo");
        feed.publisher->start();
        EXPECT_TRUE(feed.Online());
    }
    Feed wrong(*broker, "stacja", "zle-haslo");
    wrong.publisher->start();
    // Refused is a state of its own: Waiting means another try is planned, Refused means none is.
    ASSERT_TRUE(WaitUntil([&] { return wrong.publisher->status() == MqttStatus::Refused; }));
    EXPECT_TRUE(journal.contains("MQTT: broker 127.0.0.1:" + std::to_string(broker->port()) +
                                 " nie zezwala na logowanie"));
    EXPECT_TRUE(journal.contains("bez ponownych prób do następnego startu"));
    // No try is waiting, however long one waits.
    wrong.timers.Advance(600000);
    RunEventsFor(200);
    EXPECT_EQ(wrong.publisher->status(), MqttStatus::Refused);
    int refusals = 0;
    for (const std::string& line : journal.lines)
        refusals += line.find("bez ponownych prób") != std::string::npos;
    // A second try would be refused as well and add a second line, so one line also shows that no
    // try was made.
    EXPECT_EQ(refusals, 1);
}

TEST_F(MqttBrokerTest, TlsWithTheBrokersCertificate) {
    StartBroker(MosquittoBroker::Setup::Tls);
    Subscribe();
    Feed feed(*broker);
    feed.publisher->setReadings(Values(19.5f, 55.f, 990.f, 21.f, 45.f));
    feed.publisher->start();
    ASSERT_TRUE(feed.Online());
    EXPECT_TRUE(Sees(T("temp/state"), "19.5"));

    // Without the CA file the system's certificates do not trust it.
    Feed untrusted(*broker);
    // The constructor has already built a publisher with the CA file, so clearing the setting is
    // followed by building a new one on the same transport and timers. It gets no pages, since it
    // never comes online.
    untrusted.settings.caFile.clear();
    untrusted.publisher =
        std::make_unique<MqttPublisher>(untrusted.settings, kStation, "", untrusted.transport,
                                        untrusted.timers, [&] { return untrusted.timers.NowMs(); });
    untrusted.publisher->start();
    // A failed certificate check ends in Waiting, like a broker that cannot be reached, and not in
    // Refused like a wrong password.
    ASSERT_TRUE(WaitUntil([&] { return untrusted.publisher->status() == MqttStatus::Waiting; }));
    EXPECT_TRUE(journal.contains("TLS"));
}

TEST_F(MqttBrokerTest, StaleConfigsOfThisStationAreCleared) {
    StartBroker();
    Subscribe();
    const std::string stale = "homeassistant/sensor/stacja1_wind/config";
    const std::string other = "homeassistant/sensor/inna_wind/config";
    // The device identifier is this station's, but the example maps have no wind entry, which is
    // what makes the config stale.
    ASSERT_TRUE(subscriber.Publish(stale,
                                   "{\"device\":{\"identifiers\":[\"wiatrownik_stacja1\"]},"
                                   "\"unique_id\":\"wiatrownik_stacja1_wind\"}",
                                   true));
    ASSERT_TRUE(subscriber.Publish(other,
                                   "{\"device\":{\"identifiers\":[\"wiatrownik_inna\"]},"
                                   "\"unique_id\":\"wiatrownik_inna_wind\"}",
                                   true));
    // The other config was sent second on the same connection, so its return shows that the stale
    // one has been through the broker too. The empty payload awaited below is then a real
    // clearing.
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Count(other) == 1; }));

    Feed feed(*broker);
    feed.publisher->start();
    ASSERT_TRUE(feed.Online());
    // In MQTT an empty retained payload deletes the message stored for that topic, and current
    // subscribers see it as an empty message.
    EXPECT_TRUE(Sees(stale, ""));

    MqttSubscriber late;
    std::string error;
    ASSERT_TRUE(late.Connect(broker->host(), broker->port(), "homeassistant/#", error)) << error;
    // Waits for a config of this station and for the other station's, so the zero count below is
    // not just a delivery that has yet to begin.
    ASSERT_TRUE(WaitUntil([&] {
        return late.Count("homeassistant/sensor/stacja1_hin/config") == 1 && late.Count(other) == 1;
    }));
    EXPECT_EQ(late.Count(stale), 0);  // gone from the broker's store
    // Clearing it would have reached this subscriber as a second, empty message on the topic, so a
    // count of one shows it was published and left alone.
    EXPECT_EQ(subscriber.Count("homeassistant/sensor/stacja1_temp/config"), 1);  // ours stay
}

TEST_F(MqttBrokerTest, WhileServingItAsksForReadingsNoOlderThanTenSeconds) {
    struct Demand : station::ReadingDemand {
        void wantReadingWithin(std::chrono::milliseconds freshness) override {
            asked.push_back(freshness);
        }
        std::vector<std::chrono::milliseconds> asked;
    } demand;
    StartBroker();
    Feed feed(*broker);
    // The feed is given a plain pointer. demand is declared before the feed and so outlives it.
    feed.publisher->setDemand(&demand);
    feed.publisher->start();
    ASSERT_TRUE(feed.Online());
    feed.timers.Advance(5000);
    EXPECT_TRUE(demand.asked.empty());  // polling on its own: nothing to ask

    feed.publisher->setServing(true);
    feed.timers.Advance(3000);
    // One request for each second of fake time while serving: 3000 ms give three.
    ASSERT_EQ(demand.asked.size(), 3u);
    EXPECT_EQ(demand.asked.front(), std::chrono::milliseconds(10000));

    feed.publisher->setServing(false);
    feed.timers.Advance(3000);
    // Still the three from before: once serving ends, the requests end with it.
    EXPECT_EQ(demand.asked.size(), 3u);
}
