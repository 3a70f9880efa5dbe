// The feed's texts without a broker: settings and their defaults, the
// entries' topic names, state texts and the discovery config.
#include <gtest/gtest.h>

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

PageMaps ExampleMaps() {
    PageMaps pages;
    pages[0].entries = ReadDataMap(MAPS_DIR "/1_Pogoda.txt");
    pages[1].entries = ReadDataMap(MAPS_DIR "/2_Dom.txt");
    return pages;
}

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
        const MqttSettings s = ReadMqttSettings(IniFile(dir.file("Konfiguracja.ini")), "my.host");
        EXPECT_EQ(s.tls, c.tls) << c.section;
        EXPECT_EQ(s.port, c.port) << c.section;
        EXPECT_EQ(s.topic, c.topic) << c.section;
        EXPECT_FALSE(s.enabled);
        EXPECT_TRUE(s.discovery);
        EXPECT_EQ(s.discoveryPrefix, "homeassistant");
        EXPECT_EQ(s.station, "my_host");
    }
}

TEST(MqttSettingsTest, UnusableSettingsAreNamed) {
    MqttSettings s;
    EXPECT_NE(SettingsProblem(s), "");  // no host
    s.host = "h";
    s.topic = "a/b";
    EXPECT_EQ(SettingsProblem(s), "");
    s.topic = "a/#";
    EXPECT_NE(SettingsProblem(s), "");
    s.topic = "a";
    s.discoveryPrefix = "home+";
    EXPECT_NE(SettingsProblem(s), "");
}

TEST(MqttDiscoveryTest, ExampleMapsGiveOneSensorPerEntry) {
    struct Expected {
        std::string id, name, unit, deviceClass;
    };
    const Expected expected[] = {
        {"temp", "Temperatura",
         "\xC2\xB0"
         "C",
         "temperature"},
        {"humi", "Wilgotno\xC5\x9B\xC4\x87", "%", "humidity"},
        {"press", "Ci\xC5\x9Bnienie", "hPa", "pressure"},
        {"tin", "Temperatura",
         "\xC2\xB0"
         "C",
         ""},
        {"hin", "Wilgotno\xC5\x9B\xC4\x87", "%", ""},
    };
    const std::vector<FeedEntry> entries = PlanEntries(ExampleMaps());
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].unit, expected[i].unit);
        EXPECT_EQ(entries[i].deviceClass, expected[i].deviceClass);
    }
}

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
    EXPECT_EQ(e[4].deviceClass, "pressure");
}

TEST(MqttDiscoveryTest, StateTextHasSixSignificantDigits) {
    const std::pair<float, std::string> cases[] = {{21.5f, "21.5"},
                                                   {64.f, "64"},
                                                   {-3.25f, "-3.25"},
                                                   {1013.25f, "1013.25"},
                                                   {1234567.f, "1.23457e+06"},
                                                   {0.f, "0"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(StateText(value), text);
}

// The text is printf's "%.6g" of the value, whichever way it is found:
// over every value a data map can scale a 14-bit word to, and over a
// spread of all float bit patterns (subnormals, powers of ten, the ends).
TEST(MqttDiscoveryTest, StateTextIsTheSixDigitRounding) {
    const auto rounded = [](float v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(v));
        return std::string(text);
    };
    std::vector<float> values = {1e-4f,  9.99999e-5f,  123456.f,    999999.5f, 1e6f,
                                 1e-45f, 1.17549e-38f, 3.40282e38f, -0.f,      0.1f + 0.2f};
    for (int raw = 0; raw < 16384; ++raw)
        for (const float divisor : {1.f, 10.f, 100.f, 1000.f, 3.f})
            values.push_back(static_cast<float>(raw - 400) / divisor);
    for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 65521) {
        float v = 0;
        const auto b = static_cast<std::uint32_t>(bits);
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
    }
    int wrong = 0;
    for (const float v : values) {
        const std::string text = StateText(v);
        if (text != rounded(v) && ++wrong <= 5)
            ADD_FAILURE() << "value " << rounded(v) << " gave " << text;
    }
    EXPECT_EQ(wrong, 0);
}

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
    EXPECT_EQ(topics.config(e[0]), "homeassistant/sensor/stacja1_temp/config");
    EXPECT_EQ(DiscoveryConfig(e[0], topics, "stacja1"),
              "{\"availability\":[{\"topic\":\"wiatrownik/stacja1/temp/availability\"},"
              "{\"topic\":\"wiatrownik/stacja1/status\"}],\"availability_mode\":\"all\","
              "\"device\":{\"identifiers\":[\"wiatrownik_stacja1\"],\"model\":\"Wiatrownik\","
              "\"name\":\"Wiatrownik stacja1\",\"sw_version\":\"1.1\"},"
              "\"device_class\":\"temperature\",\"name\":\"Temperatura \xC5\x9Brednia\","
              "\"state_class\":\"measurement\",\"state_topic\":\"wiatrownik/stacja1/temp/state\","
              "\"unique_id\":\"wiatrownik_stacja1_temp\",\"unit_of_measurement\":\"\xC2\xB0"
              "C\"}");
    const std::string uv = DiscoveryConfig(e[1], topics, "stacja1");
    EXPECT_EQ(uv.find("device_class"), std::string::npos);
    EXPECT_EQ(uv.find("state_class"), std::string::npos);
    EXPECT_EQ(uv.find("unit_of_measurement"), std::string::npos);
    EXPECT_EQ(uv.find('\n'), std::string::npos);
    EXPECT_EQ(ConfigUniqueId(uv), "wiatrownik_stacja1_uv");
    EXPECT_EQ(ConfigUniqueId("not json"), "");
}

TEST(MqttDiscoveryTest, NamesAreDecodedFromTheMapsCodePage) {
    TempWorkDir dir;
    // "Wilgotność" and "na zewnątrz" in Windows-1250.
    std::ofstream(dir.file("1_Dom.txt")) << "0;humi;Wilgotno\x9c\xe6;na zewn\xb9trz;;%;10;0\n";
    PageMaps pages;
    pages[0].entries = ReadDataMap(dir.file("1_Dom.txt"));
    const std::vector<FeedEntry> e = PlanEntries(pages);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "Wilgotno\xC5\x9B\xC4\x87");
}
