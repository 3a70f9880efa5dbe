// The page model is read once, by the service, and every view follows it:
// the maps read again from another directory (the data-maps dialog's
// save) reach the window's pages, the web page, MQTT's sensors and the
// history's samples, each with the new entries.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSysInfo>
#include <QTabWidget>
#include <QTcpSocket>
#include <filesystem>
#include <fstream>

#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "Feeds.h"
#include "MosquittoBroker.h"
#include "MqttSettings.h"
#include "MqttSubscriber.h"
#include "ServiceFeed.h"
#include "StationHistory.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WaitUntil.h"

namespace {

constexpr int kBoundMs = 20000;

// The body of GET `path` from `url` ("http://127.0.0.1:PORT/").
QJsonObject GetJson(const std::string& url, const std::string& path) {
    const auto colon = url.rfind(':');
    const auto port = static_cast<quint16>(std::stoi(url.substr(colon + 1)));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kBoundMs))
        return {};
    socket.write(QByteArray::fromStdString(
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    QByteArray bytes;
    WaitUntil(
        [&] {
            bytes += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        kBoundMs);
    bytes += socket.readAll();
    return QJsonDocument::fromJson(bytes.mid(bytes.indexOf("\r\n\r\n") + 4)).object();
}

std::vector<std::string> Kinds(const QJsonObject& current) {
    std::vector<std::string> kinds;
    for (const QJsonValue& page : current["pages"].toArray())
        for (const QJsonValue& e : page["entries"].toArray())
            kinds.push_back(e["kind"].toString().toStdString());
    return kinds;
}

}  // namespace

TEST(PageModelFeeds, MapsReadAgainReachTheWindowTheWebPageMqttAndTheHistory) {
    TempWorkDir dir;
    MosquittoBroker broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.Connect(broker.host(), broker.port(), "#", error)) << error;
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", "maps",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directory("ogrod");
    std::ofstream("ogrod/1_Ogrod.txt") << "0;wind;Wiatr;;;m/s;10;0\n2;rain;Deszcz;;;mm;10;0\n";
    std::ofstream(kConfigFile) << "[Mqtt]\nEnabled=1\nHost=" << broker.host()
                               << "\nPort=" << broker.port()
                               << "\nTopic=t\n[Web]\nListen=127.0.0.1:0\n";

    ProgramObjects program;
    FakeComPort serial;
    FakeDialogs dialogs;
    TForm1 form(program, serial, dialogs);
    StationService& service = form.service();
    Options options;
    Feeds feeds(service, options);
    form.FormActivate();
    ASSERT_NE(form.findChild<QLabel*>("LBVAL_temp"), nullptr);
    service.model().setMode(station::ConnectionMode::Serial);
    service.model().setLinkState(station::LinkState::Connected);
    ASSERT_NE(feeds.web(), nullptr);
    const std::string url = feeds.web()->url();
    ASSERT_FALSE(url.empty());
    // The maps' kinds, then the values derived from them.
    EXPECT_EQ(
        Kinds(GetJson(url, "/api/current")),
        (std::vector<std::string>{"temp", "humi", "press", "tin", "hin", "dew", "feels", "ptend"}));
    const std::string sensors =
        "homeassistant/sensor/" + mqtt::ReduceName(QSysInfo::machineHostName().toStdString()) + "_";
    ASSERT_TRUE(WaitUntil([&] { return !subscriber.LastPayload(sensors + "temp/config").empty(); },
                          kBoundMs));

    // The dialog stores the other directory; the service reads it.
    form.FmDataMaps->EdDataMapsPath->setText(QStringLiteral("ogrod"));
    form.FmDataMaps->SBtnSaveClick();
    EXPECT_TRUE(dialogs.boxes.empty());

    // The window: one page, with the new gauges only, and the rain sums'.
    ASSERT_EQ(form.PageControl1->count(), 2);
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Ogrod"));
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("Obliczone"));
    EXPECT_EQ(form.findChild<QLabel*>("LBVAL_dew"), nullptr);
    EXPECT_NE(form.findChild<QLabel*>("LBVAL_wind"), nullptr);
    EXPECT_NE(form.findChild<QLabel*>("LBVAL_rain"), nullptr);
    EXPECT_EQ(form.findChild<QLabel*>("LBVAL_temp"), nullptr);

    // MQTT: the new sensors, the old ones' configs emptied.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return subscriber.LastPayload(sensors + "rain/config").find("precipitation") !=
                   std::string::npos;
        },
        kBoundMs));
    EXPECT_TRUE(WaitUntil([&] { return subscriber.LastPayload(sensors + "temp/config").empty(); },
                          kBoundMs));

    // A reading decoded by the new maps: on the web page, MQTT and in the
    // history under the new kinds. Wind 0x0064 (10.0 m/s), rain 0x0019 (2.5 mm).
    service.model().applyPoll(station::PollResult::Payload({0x64, 0x00, 0x19, 0x00}));
    const QJsonObject current = GetJson(url, "/api/current");
    EXPECT_EQ(Kinds(current),
              (std::vector<std::string>{"wind", "rain", "rainday", "rain1h", "rain24h"}));
    EXPECT_EQ(current["pages"][0]["entries"][0]["text"].toString(), QStringLiteral("10.0"));
    EXPECT_EQ(current["pages"][0]["entries"][1]["value"].toDouble(), 2.5);
    EXPECT_TRUE(
        WaitUntil([&] { return subscriber.LastPayload("t/rain/state") == "2.5"; }, kBoundMs));
    HistoryExtremes wind;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return service.history().extremes("wind", 0, program.clock.now() + 60, wind) &&
                   wind.max.has_value();
        },
        kBoundMs));
    EXPECT_FLOAT_EQ(static_cast<float>(wind.max->value), 10.0f);
}
