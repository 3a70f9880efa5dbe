// The real program as a station PC (--headless --connect serial) with the
// station simulator on a pseudo-terminal and a private mosquitto: a
// subscriber sees the discovery configs, states that are the simulator's
// values, and the last will once the copy is killed; a serving copy (with a
// private Prosody) keeps the broker's values fresh.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <fstream>
#include <set>

#include "Discovery.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "ProgramCopies.h"
#include "ProsodyServer.h"
#include "StationSim.h"
#include "ValueText.h"
#include "WaitUntil.h"

namespace {

constexpr int kBoundMs = 20000;

// The outdoor temperatures in the simulator's answers, as the feed writes
// them: the first word of each state packet (1_Pogoda.txt: /10, -400).
std::set<std::string> SimTemperatures(StationSim& sim) {
    std::set<std::string> out;
    for (const std::string& line : sim.drain()) {
        if (line.rfind("state ", 0) != 0 || line.size() < 6 + 6) continue;
        const std::string hex = line.substr(6);
        const unsigned lo = std::stoul(hex.substr(2, 2), nullptr, 16);
        const unsigned hi = std::stoul(hex.substr(4, 2), nullptr, 16);
        const int raw = static_cast<int>((lo | (hi << 8)) & 0x3FFF);
        out.insert(ValueNumber(static_cast<float>(raw - 400) / 10.f, 1));
    }
    return out;
}

}  // namespace

TEST(MqttEndToEnd, StationPcPublishesTheSimulatorsValuesAndItsWill) {
    MosquittoBroker broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.Connect(broker.host(), broker.port(), "#", error)) << error;
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());

    QTemporaryDir dir;
    std::ofstream(QDir(dir.path()).filePath("configport.ini").toStdString())
        << "[Serial]\nPort=" << sim.path() << "\n";
    std::ofstream(QDir(dir.path()).filePath("Konfiguracja.ini").toStdString())
        << "[Main]\nPathToDataMaps=" << MAPS_DIR << "/\n"
        << "[Mqtt]\nEnabled=1\nHost=" << broker.host() << "\nPort=" << broker.port()
        << "\nTopic=dom/stacja\n";
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    copy.setProcessEnvironment(env);
    copy.setWorkingDirectory(dir.path());
    std::string journal;
    QObject::connect(&copy, &QProcess::readyReadStandardError,
                     [&] { journal += copy.readAllStandardError().toStdString(); });
    copy.start(QStringLiteral(WIATROWNIK_BINARY), {"--headless", "--connect", "serial"});
    ASSERT_TRUE(copy.waitForStarted(kBoundMs));

    // One discovery config per entry of the example maps, under the host name.
    const std::string station = mqtt::ReduceName(QSysInfo::machineHostName().toStdString());
    for (const char* kind : {"temp", "humi", "press", "tin", "hin"}) {
        const std::string topic = "homeassistant/sensor/" + station + "_" + kind + "/config";
        EXPECT_TRUE(WaitUntil([&] { return subscriber.Count(topic) > 0; }, kBoundMs))
            << topic << "\n"
            << journal;
        EXPECT_NE(subscriber.LastPayload(topic).find("\"state_topic\":\"dom/stacja/" +
                                                     std::string(kind) + "/state\""),
                  std::string::npos);
    }
    ASSERT_TRUE(
        WaitUntil([&] { return subscriber.LastPayload("dom/stacja/link") == "ok"; }, kBoundMs))
        << journal;
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Count("dom/stacja/temp/state") >= 2; }, kBoundMs))
        << journal;
    EXPECT_EQ(subscriber.LastPayload("dom/stacja/status"), "online");
    EXPECT_EQ(subscriber.LastPayload("dom/stacja/temp/availability"), "online");
    // Every temperature published is one the simulator sent.
    const std::set<std::string> sent = SimTemperatures(sim);
    for (const MqttSubscriber::Seen& s : subscriber.All()) {
        if (s.topic == "dom/stacja/temp/state") {
            EXPECT_TRUE(sent.count(s.payload)) << s.payload;
        }
    }
    EXPECT_NE(journal.find("MQTT connected to " + broker.host()), std::string::npos) << journal;

    // Killed, the copy cannot say goodbye: the broker says it.
    copy.kill();
    ASSERT_TRUE(copy.waitForFinished(kBoundMs));
    EXPECT_TRUE(WaitUntil([&] { return subscriber.LastPayload("dom/stacja/status") == "offline"; },
                          kBoundMs));
}

// A serving copy's own polling stays stopped; with MQTT on, the feed asks
// for a reading no older than 10 s, so the station gets a state query
// about every 10 s and the broker a value from it.
TEST(MqttEndToEnd, ServingCopyAsksForAReadingEveryTenSeconds) {
    MosquittoBroker broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.Connect(broker.host(), broker.port(), "dom/#", error)) << error;
    ProsodyServer prosody;
    ASSERT_TRUE(prosody.Register("tarvel", "haslo-xmpp", error) && prosody.Start(error)) << error;
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());

    QTemporaryDir dir, configHome;
    copies::WriteAccount(dir.path(), prosody, "tarvel", "haslo-xmpp", configHome.path(),
                         "AllowPlainPassword=1\n[History]\nEnabled=0\n[Main]\nPathToDataMaps=" +
                             std::string(MAPS_DIR) + "/\n[Mqtt]\nEnabled=1\nHost=" + broker.host() +
                             "\nPort=" + std::to_string(broker.port()) + "\nTopic=dom/stacja\n");
    copies::ServerCopy copy(QStringLiteral(WIATROWNIK_BINARY), dir.path(), configHome.path(),
                            sim.path());
    ASSERT_TRUE(WaitUntil(
        [&] { return copy.journal().find("signed in to XMPP as") != std::string::npos; }, kBoundMs))
        << copy.journal();
    ASSERT_TRUE(WaitUntil([&] { return subscriber.Count("dom/stacja/temp/state") > 0; }, kBoundMs))
        << copy.journal();

    // Two state queries in a row, about the feed's freshness apart.
    sim.drain();
    ASSERT_TRUE(sim.waitFor("command ", 20000));
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim.waitFor("command ", 20000)) << copy.journal();
    const double gapS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    EXPECT_GT(gapS, 8.0);
    EXPECT_LT(gapS, 13.0);
    EXPECT_EQ(subscriber.LastPayload("dom/stacja/temp/availability"), "online");
}
