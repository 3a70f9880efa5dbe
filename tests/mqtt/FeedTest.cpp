// The feed on the station service (no window): it starts only once the copy
// holds the serial link, publishes the link model's readings and link
// state, and signs in with the protected password of section Mqtt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FakeComPort.h"
#include "FakeNotifier.h"
#include "IniFile.h"
#include "MosquittoBroker.h"
#include "MqttFeed.h"
#include "MqttSubscriber.h"
#include "PasswordStore.h"
#include "StationService.h"
#include "TempWorkDir.h"
#include "WaitUntil.h"

namespace {

// Temperature word 0x0275 (629: 22.9 °C), humidity 0x0258 (600: 60 %).
const std::vector<std::uint8_t> kPayload = {0x75, 0x02, 0x58, 0x02};

}  // namespace

TEST(MqttFeedTest, PublishesTheSerialLinksReadingsAndNothingForAClient) {
    TempWorkDir dir;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.file("config")));
    MosquittoBroker broker(MosquittoBroker::Setup::Password);
    std::string error;
    ASSERT_TRUE(broker.AddUser("stacja", "tajne-mqtt", error)) << error;
    ASSERT_TRUE(broker.Start(error)) << error;
    MqttSubscriber subscriber;
    ASSERT_TRUE(
        subscriber.Connect(broker.host(), broker.port(), "#", error, "stacja", "tajne-mqtt"))
        << error;
    const secret::SecretResult sealed = secret::PasswordStore().protect("tajne-mqtt");
    ASSERT_TRUE(sealed.ok()) << sealed.message;
    std::ofstream(kConfigFile) << "[Mqtt]\nEnabled=1\nHost=" << broker.host()
                               << "\nPort=" << broker.port()
                               << "\nUser=stacja\nPassword=" << sealed.value << "\nTopic=t\n";
    std::filesystem::copy(MAPS_DIR, "maps", std::filesystem::copy_options::recursive);

    ProgramObjects program;
    FakeComPort serial;
    FakeNotifier notifier;
    StationService service(program, serial, notifier);
    service.loadPageMaps();
    EXPECT_EQ(mqtt::MqttFeed::Make(service, IniFile("none.ini")), nullptr);  // not enabled
    std::unique_ptr<mqtt::MqttFeed> feed = mqtt::MqttFeed::Make(service, IniFile(kConfigFile), "h");
    ASSERT_NE(feed, nullptr);

    // A client copy: nothing goes to the broker.
    service.model().setMode(station::ConnectionMode::Client);
    RunEventsFor(300);
    EXPECT_EQ(feed->publisher().status(), mqtt::MqttStatus::Off);
    service.model().setMode(station::ConnectionMode::Idle);

    // The serial link: discovery, state and link.
    service.model().setMode(station::ConnectionMode::Serial);
    service.model().setLinkState(station::LinkState::Connected);
    service.model().applyPoll(station::PollResult::Payload(kPayload));
    ASSERT_TRUE(WaitUntil([&] { return subscriber.LastPayload("t/temp/state") == "22.9"; }))
        << subscriber.LastPayload("t/temp/state");
    EXPECT_EQ(subscriber.LastPayload("t/humi/state"), "60");
    EXPECT_EQ(subscriber.LastPayload("t/press/availability"), "offline");  // beyond the payload
    EXPECT_EQ(subscriber.LastPayload("t/link"), "ok");
    EXPECT_EQ(subscriber.Count("homeassistant/sensor/h_temp/config"), 1);

    // Four missed replies: the station does not answer, the gauges empty.
    for (int i = 0; i < 4; ++i) service.model().applyPoll(station::PollResult{});
    EXPECT_TRUE(WaitUntil([&] { return subscriber.LastPayload("t/link") == "no-answer"; }));
    EXPECT_TRUE(
        WaitUntil([&] { return subscriber.LastPayload("t/temp/availability") == "offline"; }));
    service.model().setLinkState(station::LinkState::Error);
    EXPECT_TRUE(WaitUntil([&] { return subscriber.LastPayload("t/link") == "fault"; }));

    // Gone with the copy: offline, said by the copy itself.
    feed.reset();
    EXPECT_TRUE(WaitUntil([&] { return subscriber.LastPayload("t/status") == "offline"; }));
    qunsetenv("XDG_CONFIG_HOME");
}
