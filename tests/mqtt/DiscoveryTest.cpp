// The feed's texts without a broker: settings and their defaults, the
// entries' topic names, state texts and the discovery config.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "Discovery.h"
#include "MqttSettings.h"
#include "TempWorkDir.h"

using namespace mqtt;

namespace {

// Fills the first two pages and leaves the others empty. MAPS_DIR is joined to the names as
// adjacent literals, so it has to be defined as a string literal.
PageMaps ExampleMaps() {
    PageMaps pages;
    pages[0].entries = ReadDataMap(MAPS_DIR "/1_Pogoda.txt");
    pages[1].entries = ReadDataMap(MAPS_DIR "/2_Dom.txt");
    return pages;
}

// Only the low 8 bits of the offset are kept, so 256 would become 0. A divisor of 1 means whole
// numbers, which the config shows as a display precision of 0. Fields not set here keep the
// defaults of Data.
Data Entry(unsigned offset, const std::string& kind, const std::string& title,
           const std::string& unit) {
    Data d;
    d.offset = static_cast<std::uint8_t>(offset);
    d.kind = kind;
    d.title = title;
    d.unit = unit;
    d.divisor = 1;
    return d;
}

}  // namespace

// TLS is off by default for a loopback host and on for others, and the port follows TLS: 1883
// without, 8883 with. Explicit keys win over both, so localhost with TLS=1 gives 8883 and
// Port=1884 stays 1884 with TLS on. Port 70000 does not fit in 16 bits and is ignored, which
// leaves 8883. The slash at the end of dom/stacja/ is dropped.
TEST(MqttSettingsTest, DefaultsFollowTheHost) {
    struct Case {
        std::string section;
        bool tls;
        int port;
        std::string topic;
    };
    const Case cases[] = {
        {"[Mqtt]\nHost=127.0.0.1\n", false, 1883, "wiatrownik/my_host"},
        {"[Mqtt]\nHost=localhost\n", false, 1883, "wiatrownik/my_host"},
        {"[Mqtt]\nHost=::1\n", false, 1883, "wiatrownik/my_host"},
        {"[Mqtt]\nHost=broker.example.org\n", true, 8883, "wiatrownik/my_host"},
        {"[Mqtt]\nHost=10.0.0.2\nTLS=0\n", false, 1883, "wiatrownik/my_host"},
        {"[Mqtt]\nHost=localhost\nTLS=1\n", true, 8883, "wiatrownik/my_host"},
        {"[Mqtt]\nHost=h\nTLS=1\nPort=1884\nTopic=dom/stacja/\n", true, 1884, "dom/stacja"},
        {"[Mqtt]\nHost=h\nPort=70000\n", true, 8883, "wiatrownik/my_host"},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        std::ofstream(dir.file("Konfiguracja.ini")) << c.section;
        // The second argument stands in for the host name. Its dot becomes an underscore, and
        // my_host serves both as the station and as the end of the default topic.
        const MqttSettings s = ReadMqttSettings(IniFile(dir.file("Konfiguracja.ini")), "my.host");
        EXPECT_EQ(s.tls, c.tls) << c.section;
        EXPECT_EQ(s.port, c.port) << c.section;
        EXPECT_EQ(s.topic, c.topic) << c.section;
        // No case sets these keys, so these are plain defaults, the same for each host.
        EXPECT_FALSE(s.enabled);
        EXPECT_TRUE(s.discovery);
        EXPECT_EQ(s.discoveryPrefix, "homeassistant");
        EXPECT_EQ(s.station, "my_host");
    }
}

// One object goes through all the steps, so each check depends on the values left by the one
// before.
TEST(MqttSettingsTest, UnusableSettingsAreNamed) {
    MqttSettings s;
    EXPECT_NE(SettingsProblem(s), "");  // no host
    s.host = "h";
    s.topic = "a/b";
    EXPECT_EQ(SettingsProblem(s), "");
    // # and + are wildcards for subscribers; MQTT does not allow them in a topic that is published
    // to.
    s.topic = "a/#";
    EXPECT_NE(SettingsProblem(s), "");
    // The topic is made usable again first, so that the prefix alone can be the problem.
    s.topic = "a";
    s.discoveryPrefix = "home+";
    EXPECT_NE(SettingsProblem(s), "");
}

// The expected rows are in the order of the plan: the entries of the first page, then those of the
// second. Each is checked twice, in the planned entry and in the JSON made from it.
TEST(MqttDiscoveryTest, ExampleMapsGiveOneNamedClassedSensorPerEntry) {
    struct Expected {
        std::string id, name, unit, deviceClass;
        int decimals;
    };
    // Split in two because a hex escape takes in every hex digit that follows: in one literal, the
    // C would be read as part of the escape.
    const std::string degrees =
        "\xC2\xB0"
        "C";
    const Expected expected[] = {
        {"temp", "Temperatura na zewn\xC4\x85trz", degrees, "temperature", 1},
        {"humi", "Wilgotno\xC5\x9B\xC4\x87", "%", "humidity", 1},
        {"press", "Ci\xC5\x9Bnienie", "hPa", "atmospheric_pressure", 0},
        {"tin", "Temperatura w domu", degrees, "temperature", 1},
        {"hin", "Wilgotno\xC5\x9B\xC4\x87 w domu", "%", "humidity", 1},
    };
    MqttSettings s;
    s.station = "stacja";
    s.topic = "wiatrownik/stacja";
    const Topics topics(s);
    const std::vector<FeedEntry> entries = PlanEntries(ExampleMaps());
    // Stops the test on a mismatch, since the loop indexes expected by the position in entries.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].name, expected[i].name);
        // What Home Assistant reads.
        const QJsonObject config =
            QJsonDocument::fromJson(
                QByteArray::fromStdString(DiscoveryConfig(entries[i], topics, "stacja")))
                .object();
        EXPECT_EQ(config["name"].toString().toStdString(), expected[i].name);
        EXPECT_EQ(config["unit_of_measurement"].toString().toStdString(), expected[i].unit);
        EXPECT_EQ(config["device_class"].toString().toStdString(), expected[i].deviceClass);
        EXPECT_EQ(config["state_class"].toString(), "measurement");
        // The default of -1 tells a missing key from a precision of 0, which the pressure entry
        // really has.
        EXPECT_EQ(config["suggested_display_precision"].toInt(-1), expected[i].decimals);
    }
}

// A null in the last columns means that the key must be absent. The unit in the map is not always
// the one shown: C becomes the degree sign with C, and st the degree sign alone. Rain is
// total_increasing because it is a running sum, while the other classed kinds are momentary
// measurements.
TEST(MqttDiscoveryTest, EveryKindOfTheKindsTableHasItsClass) {
    struct Case {
        const char* kind;
        const char* unit;  // in the map
        const char* deviceClass;
        const char* stateClass;
        const char* shownUnit;
    };
    const Case cases[] = {
        {"temp", "C", "temperature", "measurement",
         "\xC2\xB0"
         "C"},
        {"humi", "%", "humidity", "measurement", "%"},
        {"press", "hPa", "atmospheric_pressure", "measurement", "hPa"},
        {"wind", "m/s", "wind_speed", "measurement", "m/s"},
        {"gust", "m/s", "wind_speed", "measurement", "m/s"},
        {"wdir", "st", nullptr, nullptr, "\xC2\xB0"},
        {"rain", "mm", "precipitation", "total_increasing", "mm"},
        {"tin", "C", "temperature", "measurement",
         "\xC2\xB0"
         "C"},
        {"hin", "%", "humidity", "measurement", "%"},
        {"uv", "", nullptr, nullptr, nullptr},
    };
    MqttSettings s;
    s.station = "st";
    s.topic = "w/st";
    const Topics topics(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PageMaps pages;
        // The other slots of all pages stay empty and give no entries, so the plan holds just this
        // one.
        pages[0].entries[0] = Entry(0, c.kind, "Nazwa", c.unit);
        const std::vector<FeedEntry> e = PlanEntries(pages);
        ASSERT_EQ(e.size(), 1u);
        const QJsonObject config =
            QJsonDocument::fromJson(QByteArray::fromStdString(DiscoveryConfig(e[0], topics, "st")))
                .object();
        // A missing key reads as an empty string through toString, so absence has to be asked for
        // with contains.
        const auto has = [&](const char* key, const char* value) {
            if (!value) return !config.contains(QString::fromLatin1(key));
            return config[QString::fromLatin1(key)].toString().toStdString() == value;
        };
        EXPECT_TRUE(has("device_class", c.deviceClass));
        EXPECT_TRUE(has("state_class", c.stateClass));
        EXPECT_TRUE(has("unit_of_measurement", c.shownUnit));
    }
}

// Derived values are planned behind the entries of the maps, in the order given. Their page is
// kDerivedPage and their key is their index in that list, so e[1] has key 0 and e[7] key 6.
TEST(MqttDiscoveryTest, DerivedValuesAreSensorsAfterTheMapsWithTheirOwnClasses) {
    const struct {
        const char* kind;
        const char* unit;
        const char* deviceClass;
        const char* stateClass;
        const char* shownUnit;
    } cases[] = {
        {"dew",
         "\xC2\xB0"
         "C",
         "temperature", "measurement",
         "\xC2\xB0"
         "C"},
        {"feels",
         "\xC2\xB0"
         "C",
         "temperature", "measurement",
         "\xC2\xB0"
         "C"},
        {"slp", "hPa", "atmospheric_pressure", "measurement", "hPa"},
        {"ptend", "hPa", "pressure", "measurement", "hPa"},
        {"rainday", "mm", "precipitation", "total_increasing", "mm"},
        {"rain1h", "mm", "precipitation", "measurement", "mm"},
        {"rain24h", "mm", "precipitation", "measurement", "mm"},
    };
    std::vector<derived::DerivedEntry> derivedEntries;
    for (const auto& c : cases) derivedEntries.push_back({c.kind, "Nazwa", "", c.unit, 1});
    PageMaps pages;
    // A map's entry that took a derived kind keeps it.
    pages[0].entries[0] = Entry(0, "dew", "Rosa", "C");
    MqttSettings s;
    s.station = "st";
    s.topic = "w/st";
    const Topics topics(s);
    const std::vector<FeedEntry> e = PlanEntries(pages, derivedEntries);
    // One entry from the map and seven derived ones make eight; e[0] is the map's, hence the i + 1
    // in the loop.
    ASSERT_EQ(e.size(), 1 + std::size(cases));
    EXPECT_EQ(e[0].id, "dew");
    EXPECT_EQ(e[0].page, 0u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FeedEntry& d = e[i + 1];
        SCOPED_TRACE(cases[i].kind);
        EXPECT_EQ(d.page, kDerivedPage);
        EXPECT_EQ(d.key, i);
        // The map's entry already holds the id dew, so the derived one gets an underscore added.
        // The ids have to differ because topics and unique ids are built from them.
        EXPECT_EQ(d.id, i == 0 ? std::string("dew_") : std::string(cases[i].kind));
        const QJsonObject config =
            QJsonDocument::fromJson(QByteArray::fromStdString(DiscoveryConfig(d, topics, "st")))
                .object();
        EXPECT_EQ(config["device_class"].toString().toStdString(), cases[i].deviceClass);
        EXPECT_EQ(config["state_class"].toString().toStdString(), cases[i].stateClass);
        EXPECT_EQ(config["unit_of_measurement"].toString().toStdString(), cases[i].shownUnit);
        // All the derived entries were given 1 as their last value and show one decimal, unlike a
        // map entry with divisor 1, which shows none.
        EXPECT_EQ(config["suggested_display_precision"].toInt(), 1);
    }
}

// The link has a config topic under binary_sensor, not sensor, with the default prefix and the
// station's name in front of _link.
TEST(MqttDiscoveryTest, TheLinkIsAConnectivitySensorAndThePageItsDeviceLink) {
    MqttSettings s;
    s.station = "stacja";
    s.topic = "wiatrownik/stacja";
    const Topics topics(s);
    EXPECT_EQ(topics.linkConfig(), "homeassistant/binary_sensor/stacja_link/config");
    const QJsonObject link = QJsonDocument::fromJson(QByteArray::fromStdString(LinkConfig(
                                                         topics, "stacja", "http://stacja:8089/")))
                                 .object();
    EXPECT_EQ(link["state_topic"].toString(), "wiatrownik/stacja/link");
    // Home Assistant runs this template on the text of the link topic: ok turns the sensor ON, any
    // other text OFF.
    EXPECT_EQ(link["value_template"].toString(), "{{ 'ON' if value == 'ok' else 'OFF' }}");
    EXPECT_EQ(link["device_class"].toString(), "connectivity");
    EXPECT_EQ(link["device"]["identifiers"][0].toString(), "wiatrownik_stacja");
    EXPECT_EQ(link["device"]["configuration_url"].toString(), "http://stacja:8089/");

    PageMaps pages;
    pages[0].entries[0] = Entry(0, "temp", "T", "C");
    // at() throws when the plan is empty, where an index would read past the end.
    const FeedEntry e = PlanEntries(pages).at(0);
    // Gives the raw JSON value and not a string, so that the check below can tell a missing key
    // from an empty text.
    const auto url = [&](const std::string& pageUrl) {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(DiscoveryConfig(e, topics, "stacja", pageUrl)))
            .object()["device"]
            .toObject()
            .value("configuration_url");
    };
    EXPECT_EQ(url("http://192.0.2.7:8089/").toString(), "http://192.0.2.7:8089/");
    // Without a page address the key is left out altogether.
    EXPECT_TRUE(url("").isUndefined());
}

// An entry whose kind is empty, holds characters with a meaning in topics or is already taken gets
// its position as id, with page and slot counted from 1: pages[0].entries[1] is p1e2,
// pages[1].entries[0] is p2e1. The plan goes by page and slot, so the first wind keeps the name
// and the one on the second page is the repeat.
TEST(MqttDiscoveryTest, KindsThatCannotNameATopicUseThePosition) {
    PageMaps pages;
    pages[0].entries[0] = Entry(0, "wind", "Wiatr", "m/s");
    pages[0].entries[1] = Entry(2, "", "Bez rodzaju", "");
    pages[0].entries[2] = Entry(4, "a/b+", "Zly", "");
    pages[1].entries[0] = Entry(6, "wind", "Powtorka", "");
    pages[1].entries[3] = Entry(8, "pres", "Cisnienie", "hPa");
    const std::vector<FeedEntry> e = PlanEntries(pages);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].id, "wind");
    EXPECT_EQ(e[0].deviceClass, "wind_speed");
    EXPECT_EQ(e[1].id, "p1e2");
    EXPECT_EQ(e[2].id, "p1e3");
    EXPECT_EQ(e[3].id, "p2e1");
    EXPECT_EQ(e[3].deviceClass, "");  // not the kind's own entry
    EXPECT_EQ(e[4].id, "pres");
    // pres is classed the same as press, which the example maps use.
    EXPECT_EQ(e[4].deviceClass, "atmospheric_pressure");
}

// Compares the whole text byte for byte, so it also fixes the order of the keys, which is
// alphabetical, and the absence of spaces. Adding a key or changing the version in sw_version
// means changing the expected text.
TEST(MqttDiscoveryTest, ConfigIsCompactJsonForHomeAssistant) {
    MqttSettings s;
    s.station = "stacja1";
    s.topic = "wiatrownik/stacja1";
    const Topics topics(s);
    PageMaps pages;
    pages[0].entries[0] = Entry(0, "temp", "Temperatura \xC5\x9Brednia", "C");
    pages[0].entries[1] = Entry(2, "uv", "Promieniowanie UV", "");
    const std::vector<FeedEntry> e = PlanEntries(pages);
    ASSERT_EQ(e.size(), 2u);
    // The parts are the discovery prefix, the component, then station and id joined by an
    // underscore. The same pair ends the unique_id in the config.
    EXPECT_EQ(topics.config(e[0]), "homeassistant/sensor/stacja1_temp/config");
    EXPECT_EQ(DiscoveryConfig(e[0], topics, "stacja1"),
              "{\"availability\":[{\"topic\":\"wiatrownik/stacja1/temp/availability\"},"
              "{\"topic\":\"wiatrownik/stacja1/status\"}],\"availability_mode\":\"all\","
              "\"device\":{\"identifiers\":[\"wiatrownik_stacja1\"],\"model\":\"Wiatrownik\","
              "\"name\":\"Wiatrownik stacja1\",\"sw_version\":\"1.1\"},"
              "\"device_class\":\"temperature\",\"name\":\"Temperatura \xC5\x9Brednia\","
              "\"state_class\":\"measurement\",\"state_topic\":\"wiatrownik/stacja1/temp/state\","
              "\"suggested_display_precision\":0,"
              "\"unique_id\":\"wiatrownik_stacja1_temp\",\"unit_of_measurement\":\"\xC2\xB0"
              "C\"}");
    // uv has neither a class nor a unit, and the keys are missing rather than present with empty
    // values.
    const std::string uv = DiscoveryConfig(e[1], topics, "stacja1");
    EXPECT_EQ(uv.find("device_class"), std::string::npos);
    EXPECT_EQ(uv.find("state_class"), std::string::npos);
    EXPECT_EQ(uv.find("unit_of_measurement"), std::string::npos);
    EXPECT_EQ(uv.find('\n'), std::string::npos);
    EXPECT_EQ(ConfigUniqueId(uv), "wiatrownik_stacja1_uv");
    // Text that does not parse gives an empty id, not an error.
    EXPECT_EQ(ConfigUniqueId("not json"), "");
}

// The map is written as single bytes: 9C, E6 and B9 are the Polish letters of the two words, and
// each comes out as two bytes of UTF-8.
TEST(MqttDiscoveryTest, NamesAreDecodedFromTheMapsCodePage) {
    TempWorkDir dir;
    // "Wilgotność" and "na zewnątrz" in Windows-1250.
    std::ofstream(dir.file("1_Dom.txt")) << "0;humi;Wilgotno\x9c\xe6;na zewn\xb9trz;;%;10;0\n";
    PageMaps pages;
    pages[0].entries = ReadDataMap(dir.file("1_Dom.txt"));
    const std::vector<FeedEntry> e = PlanEntries(pages);
    ASSERT_EQ(e.size(), 1u);
    // The third and fourth fields of the line are joined by a space into one name.
    EXPECT_EQ(e[0].name, "Wilgotno\xC5\x9B\xC4\x87 na zewn\xC4\x85trz");
}

// The device has to equal a whole identifier. Comparing beginnings would take the configs of
// wiatrownik_stacja_ogrod, another station on the same broker, for this station's own. The
// identifiers may be a list or a single string, and the device may stand anywhere in the list.
TEST(MqttDiscoveryTest, AConfigIsOwnOnlyWhenItsDeviceIdentifiersHoldTheDevice) {
    const struct {
        const char* payload;
        // Empty where the config is not the device's own: a different or numeric identifier, no
        // device at all, or text that is not JSON.
        const char* uniqueId;  // for device "wiatrownik_stacja"
    } cases[] = {
        {R"({"device":{"identifiers":["wiatrownik_stacja"]},"unique_id":"u"})", "u"},
        {R"({"device":{"identifiers":["x","wiatrownik_stacja"]},"unique_id":"u"})", "u"},
        {R"({"device":{"identifiers":"wiatrownik_stacja"},"unique_id":"u"})", "u"},
        {R"({"device":{"identifiers":["wiatrownik_stacja_ogrod"]},"unique_id":"u"})", ""},
        {R"({"device":{"identifiers":["wiatrownik_stacja_"]},"unique_id":"u"})", ""},
        {R"({"device":{"identifiers":[7]},"unique_id":"u"})", ""},
        {R"({"unique_id":"u"})", ""},
        {"not json", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigUniqueId(c.payload, "wiatrownik_stacja"), c.uniqueId) << c.payload;
}
