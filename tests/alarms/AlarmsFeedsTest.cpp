// The alarms on the feeds, with the real program on the simulator: each
// alarm is a Home Assistant binary sensor in a private mosquitto (its
// retained config with its device class, ON while it is active, OFF after),
// and the web page answers /api/alarms and shows the banner.
#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "MosquittoBroker.h"
#include "MqttSettings.h"
#include "MqttSubscriber.h"
#include "ProgramCopy.h"
#include "StationSim.h"
#include "WaitUntil.h"

namespace {

constexpr int kBoundMs = 60000;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The body of GET `url`, or "" when no answer came within the bound.
std::string Get(QNetworkAccessManager& net, const QString& url) {
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(url)));
    // The reply can only finish while events are processed, so this wait has to keep the event
    // loop turning.
    WaitUntil([&] { return reply->isFinished(); }, kBoundMs);
    const std::string body = reply->readAll().toStdString();
    reply->deleteLater();
    return body;
}

TEST(AlarmsOnTheFeeds, BinarySensorsInMosquittoAndTheWebPage) {
    MosquittoBroker broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    MqttSubscriber subscriber;
    // Subscribed to "#" before the program starts, so both the configs under homeassistant/ and
    // the states under dom/stacja/ are gathered from the first one on.
    ASSERT_TRUE(subscriber.Connect(broker.host(), broker.port(), "#", error)) << error;
    StationSim sim;
    ASSERT_FALSE(sim.path().empty());
    // Set before the program runs: 5 is above the frost limit of 0, so Mróz starts out inactive.
    sim.control("temp 5\n");

    QTemporaryDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program reads it. Relative humidity cannot reach 101, which keeps Duszno a sensor that stays
    // OFF.
    std::ofstream(QDir(dir.path()).filePath("Alarmy.ini").toStdString())
        << "[Mróz]\nKind=temp\nBelow=0\n[Duszno]\nKind=humi\nAbove=101\n";
    // Port 0 lets the system choose a free port for the page; the test learns it from the journal
    // further down.
    std::ofstream(QDir(dir.path()).filePath("Konfiguracja.ini").toStdString())
        << "[Main]\nPathToDataMaps=" WIATROWNIK_SOURCE_DIR "/maps/\n"
        << "[History]\nEnabled=0\n[Web]\nListen=127.0.0.1:0\n"
        << "[Mqtt]\nEnabled=1\nHost=" << broker.host() << "\nPort=" << broker.port()
        << "\nTopic=dom/stacja\n";
    // Declared after the broker, the simulator and the directory, so it is destroyed before them.
    copies::ProgramCopy copy(QStringLiteral(WIATROWNIK_BINARY), dir.path(),
                             dir.filePath(QStringLiteral("config")), sim.path(),
                             {"--headless", "--connect", "serial"});
    // A reference, since the journal goes on growing; a copy taken here would never show the
    // page's address.
    const std::string& journal = copy.journal();
    ASSERT_TRUE(copy.started(kBoundMs));

    const std::string station = mqtt::ReduceName(QSysInfo::machineHostName().toStdString());
    struct Sensor {
        const char* id;
        const char* deviceClass;
    };
    // Stacja is in no section of Alarmy.ini: the program adds the station's own alarm itself. The
    // ids are the names in lower case without diacritics.
    for (const Sensor& s :
         {Sensor{"mroz", "cold"}, Sensor{"duszno", "problem"}, Sensor{"stacja", "problem"}}) {
        const std::string topic =
            "homeassistant/binary_sensor/" + station + "_alarm_" + s.id + "/config";
        // The lambda listing the topics seen runs only when the wait fails.
        ASSERT_TRUE(WaitUntil([&] { return subscriber.Count(topic) > 0; }, kBoundMs)) << [&] {
            std::string seen = topic + " not among:";
            for (const MqttSubscriber::Seen& m : subscriber.All()) seen += "\n" + m.topic;
            return seen + "\n" + journal;
        }();
        const std::string config = subscriber.LastPayload(topic);
        EXPECT_TRUE(Has(config, std::string("\"device_class\":\"") + s.deviceClass + "\""))
            << config;
        EXPECT_TRUE(
            Has(config, std::string("\"state_topic\":\"dom/stacja/alarm/") + s.id + "/state\""))
            << config;
    }
    const std::string frost = "dom/stacja/alarm/mroz/state";
    // OFF has to be seen before the temperature falls, so that the ON below is a change of state
    // and not the first one published.
    ASSERT_TRUE(WaitUntil([&] { return subscriber.LastPayload(frost) == "OFF"; }, kBoundMs));

    sim.control("temp -2.4\n");
    ASSERT_TRUE(WaitUntil([&] { return subscriber.LastPayload(frost) == "ON"; }, kBoundMs))
        << journal;
    EXPECT_EQ(subscriber.LastPayload("dom/stacja/alarm/duszno/state"), "OFF");

    // The page, at the port the journal names.
    static const QRegularExpression at(
        QStringLiteral("web page at (http://127\\.0\\.0\\.1:\\d+/)"));
    QString page;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QRegularExpressionMatch m = at.match(QString::fromStdString(journal));
            // The captured address keeps its final slash, so "api/alarms" can be appended as it
            // is.
            if (m.hasMatch()) page = m.captured(1);
            return m.hasMatch();
        },
        kBoundMs))
        << journal;
    QNetworkAccessManager net;
    const std::string alarms = Get(net, page + QStringLiteral("api/alarms"));
    EXPECT_TRUE(Has(alarms, "\"active\":[{")) << alarms;
    EXPECT_TRUE(Has(alarms, "\"name\":\"Mróz\"")) << alarms;
    // The text stops before the time, which differs from run to run. The API gives the event's
    // line ("o", at), the page's banner the lasting state ("od", since).
    EXPECT_TRUE(Has(alarms, "\"text\":\"Mróz: temperatura -2,4 °C o ")) << alarms;
    const std::string html = Get(net, page);
    EXPECT_TRUE(Has(html,
                    "<div class=\"alarms\" id=\"alarms\" role=\"alert\"><p>Mróz: "
                    "temperatura -2,4 °C od "))
        << html;

    // Mróz sets no Hysteresis, so the rise to 3 has to clear the limit of 0 by the default one for
    // the alarm to end.
    sim.control("temp 3\n");
    ASSERT_TRUE(WaitUntil([&] { return subscriber.LastPayload(frost) == "OFF"; }, kBoundMs))
        << journal;
    const std::string after = Get(net, page + QStringLiteral("api/alarms"));
    EXPECT_TRUE(Has(after, "\"active\":[]")) << after;
    // The key occurs in two roles: the list of active alarms is now empty, while the ended alarm
    // is still reported with its own flag set to false.
    EXPECT_TRUE(Has(after, "\"active\":false")) << after;
}

}  // namespace
