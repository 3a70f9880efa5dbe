// Each network's request against a table of readings: the golden query
// lines, the APRS packet against the APRS 1.01 example, the unit
// conversions and their rounding, and the fields left out when their kind
// is missing or empty.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <fstream>

#include "IniFile.h"
#include "Observation.h"
#include "Requests.h"
#include "TempWorkDir.h"
#include "UploadSettings.h"

namespace {

using upload::Network;
using upload::Observation;

// The trailing Z in the text makes the result UTC, so the expected query and packet times hold in
// whatever time zone the tests run.
QDateTime Utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Sets every kind the tests use except rain24hMm, so the packet made from it has r and P groups
// but no p group. The fields are optional: one that is not assigned stays empty, which differs
// from 0.
Observation Full() {
    Observation o;
    o.temperatureC = 21.5;
    o.humidity = 63;
    o.seaLevelHpa = 1013.25;
    o.dewPointC = 14.2;
    o.windMs = 3.4;
    o.gustMs = 7.9;
    o.windDir = 225;
    o.rainHourMm = 1.2;
    o.rainDayMm = 12.7;
    return o;
}

// Temperature and humidity alone, both at awkward values: -30 °C is -22 °F, so the sign must
// survive the conversion, and 100 % needs three digits where APRS has two.
Observation Cold() {
    Observation o;
    o.temperatureC = -30;
    o.humidity = 100;
    return o;
}

}  // namespace

// The last three rows fix the rounding as half away from zero: 62.5 gives 63, not the even 62.
// 0.15 is stored slightly below its decimal value, so plain printf-style rounding would give 0.1.
// -17.78 °C is about -0.004 °F and must come out as 0.0 without a sign.
TEST(UploadUnits, ConvertAndRoundAsTheNetworksWriteThem) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {upload::Fahrenheit(21.5), 1, "70.7"},
        {upload::Fahrenheit(-40), 1, "-40.0"},
        {upload::Fahrenheit(-17.78), 1, "0.0"},
        {upload::Mph(10), 1, "22.4"},
        {upload::InchesOfMercury(1013.25), 2, "29.92"},
        {upload::Inches(25.4), 2, "1.00"},
        {upload::Inches(1.2), 2, "0.05"},
        {0.15, 1, "0.2"},
        {-0.05, 1, "-0.1"},
        {62.5, 0, "63"},
    };
    for (const Case& c : cases) EXPECT_EQ(upload::Fixed(c.value, c.decimals), c.text) << c.text;
}

TEST(UploadRequests, GoldenQueriesOfEachNetwork) {
    const QDateTime at = Utc("2027-01-02T11:30:05Z");
    // Shared by the three imperial networks, which differ in the names of station and key and in
    // WOW's lack of an action. Traced from Full(): 14.2 °C is 57.56 °F, written 57.6; 7.9 m/s is
    // 17.67 mph, written 17.7; 12.7 mm is half an inch.
    const char* fields =
        "dateutc=2027-01-02+11%3A30%3A05&tempf=70.7&humidity=63&dewptf=57.6&baromin=29.92"
        "&windspeedmph=7.6&windgustmph=17.7&winddir=225&rainin=0.05&dailyrainin=0.50"
        "&softwaretype=Wiatrownik+1.1";
    struct Case {
        Network network;
        Observation o;
        std::string query;
    } cases[] = {
        {Network::WU, Full(),
         std::string("ID=IWARSZ42&PASSWORD=s3cr%26t+x&action=updateraw&") + fields},
        {Network::PWSweather, Full(),
         std::string("ID=IWARSZ42&PASSWORD=s3cr%26t+x&action=updateraw&") + fields},
        {Network::WOW, Full(),
         std::string("siteid=IWARSZ42&siteAuthenticationKey=s3cr%26t+x&") + fields},
        // Missing kinds are left out, never sent as 0.
        {Network::WU, Cold(),
         "ID=IWARSZ42&PASSWORD=s3cr%26t+x&action=updateraw&dateutc=2027-01-02+11%3A30%3A05"
         "&tempf=-22.0&humidity=100&softwaretype=Wiatrownik+1.1"},
    };
    // The key holds an ampersand and a space on purpose. Unencoded, the ampersand would end the
    // field early and send a shortened key, so %26 and + are expected.
    for (const Case& c : cases)
        EXPECT_EQ(upload::ImperialQuery(c.network, c.o, "IWARSZ42", "s3cr&t x", at), c.query);

    // Windy's query stays metric except for pressure, which goes in pascals: 1013.25 hPa becomes
    // 101325. No key is passed in, since it travels in a header and not in the query.
    EXPECT_EQ(upload::WindyQuery(Full(), "st1", at),
              "id=st1&time=2027-01-02T11%3A30%3A05Z&temp=21.5&humidity=63&dewpoint=14.2"
              "&pressure=101325&wind=3.4&gust=7.9&winddir=225&precip=1.2");
    EXPECT_EQ(upload::WindyQuery(Cold(), "st1", at),
              "id=st1&time=2027-01-02T11%3A30%3A05Z&temp=-30.0&humidity=100");
}

TEST(UploadRequests, AprsLoginAndPacketsFollowTheAprsExamples) {
    // An empty passcode becomes -1, the APRS-IS form for a client that does not verify itself.
    EXPECT_EQ(upload::AprsLogin("CW1234", ""), "user CW1234 pass -1 vers Wiatrownik 1.1");
    EXPECT_EQ(upload::AprsLogin("SP5ABC", "12345"), "user SP5ABC pass 12345 vers Wiatrownik 1.1");

    // APRS 1.01, chapter 12: "@092345z4903.50N/07201.75W_220/004g005t077r000p000P000h50b09900".
    Observation example;
    example.windDir = 220;
    // 0.44704 m/s is one mile per hour, so the wind and gust come back as exactly 4 and 5 mph, the
    // example's 004 and g005.
    example.windMs = 4 * 0.44704;
    example.gustMs = 5 * 0.44704;
    example.temperatureC = 25;
    // The three rain fields are set to 0, not left empty, because the example carries
    // r000p000P000; empty fields would drop these groups.
    example.rainHourMm = 0;
    example.rainDayMm = 0;
    example.rain24hMm = 0;
    example.humidity = 50;
    example.seaLevelHpa = 990;
    // The coordinates are built from the example's degrees and minutes, with west as a negative
    // longitude. Pressure is written in tenths of a hectopascal, so 990 gives b09900, and the time
    // is day, hour and minute in UTC.
    EXPECT_EQ(upload::AprsPacket(example, "CW0001", 49 + 3.5 / 60, -(72 + 1.75 / 60),
                                 Utc("2027-01-09T23:45:00Z")),
              "CW0001>APRS,TCPIP*:@092345z4903.50N/07201.75W_220/004g005t077r000p000P000h50b09900");

    // In the first row 0.2297 of a degree is 13.782 minutes, hence 5213.78N, and 1013.25 hPa is
    // 10132.5 tenths, rounded up to b10133. In the second, 0.99999 of a degree is 59.9994 minutes,
    // which would print as 60.00 unless the carry reaches the degrees, giving 3400.00S.
    struct Case {
        Observation o;
        double lat, lon;
        const char* packet;
    } cases[] = {
        {Full(), 52.2297, 21.0122,
         "CW1234>APRS,TCPIP*:@021130z5213.78N/02100.73E_225/008g018t071r005P050h63b10133"},
        // Unknown wind and gust as dots; below 0 °F with its sign; 100 % as h00;
        // south and west; minutes that round up to a whole degree.
        {Cold(), -33.99999, -0.5,
         "CW1234>APRS,TCPIP*:@021130z3400.00S/00030.00W_.../...g...t-22h00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upload::AprsPacket(c.o, "CW1234", c.lat, c.lon, Utc("2027-01-02T11:30:05Z")),
                  c.packet);
}

TEST(UploadFields, TakenByKindAndNeverStationPressureAsSeaLevel) {
    PageMaps pages{};
    const char* kinds[] = {"press", "temp", "slp", "dew", "wind", "humi"};
    // Spreads the six kinds over two pages of three entries: slp lands at page 0, entry 2 and dew
    // at page 1, entry 0. The readings below use the same page and entry indexes, so the two must
    // change together.
    for (unsigned i = 0; i < 6; ++i) pages[i / 3].entries[i % 3].kind = kinds[i];
    Readings r{};
    r[0][0] = {true, 1001.0f, 2};  // press: the station's own pressure
    r[0][1] = {true, 4.5f, 2};
    r[0][2] = {false, 0, 0};  // slp without a value
    r[1][0] = {true, 1.5f, 2};
    r[1][1] = {true, 0.0f, 2};  // a real 0 is sent as 0
    Observation o = upload::ObservationOf(pages, r);
    EXPECT_EQ(o.temperatureC, 4.5);
    EXPECT_FALSE(o.seaLevelHpa) << "press is never sea-level pressure";
    EXPECT_EQ(o.dewPointC, 1.5);
    EXPECT_EQ(o.windMs, 0.0);
    EXPECT_FALSE(o.humidity) << "an empty reading is left out";
    EXPECT_FALSE(o.gustMs);
    // The time does not matter here, as the checks look just for fields that are present or
    // absent.
    const std::string q =
        upload::ImperialQuery(Network::WU, o, "I", "k", QDateTime::currentDateTimeUtc());
    EXPECT_EQ(q.find("baromin"), std::string::npos) << q;
    EXPECT_NE(q.find("windspeedmph=0.0"), std::string::npos) << q;
    r[0][2] = {true, 1020.0f, 2};
    // The same slp entry counts as soon as its reading has a value, so it was the empty reading
    // and not the kind that kept it out before.
    EXPECT_EQ(upload::ObservationOf(pages, r).seaLevelHpa, 1020.0);
    EXPECT_FALSE(upload::ObservationOf(pages, Readings{}).any());

    // Derived values fill what the maps leave empty, never what they hold.
    r[0][2] = {false, 0, 0};
    o = upload::ObservationOf(pages, r);
    // slp is empty in the maps and takes 1015.5, while dew already holds 1.5 and must ignore the
    // 9.0 offered. rain1h is offered without a value, so it must not turn into a 0.
    upload::AddComputed(o, {{"slp", {true, 1015.5f, 0}},
                            {"dew", {true, 9.0f, 0}},
                            {"rain1h", {false, 0, 0}},
                            {"rainday", {true, 2.5f, 0}},
                            {"rain24h", {true, 4.0f, 0}},
                            {"feels", {true, 3.0f, 0}}});
    EXPECT_EQ(o.seaLevelHpa, 1015.5);
    EXPECT_EQ(o.dewPointC, 1.5) << "the maps' own dew entry comes first";
    EXPECT_FALSE(o.rainHourMm) << "an empty derived value is left out";
    EXPECT_EQ(o.rainDayMm, 2.5);
    EXPECT_EQ(o.rain24hMm, 4.0);
}

TEST(UploadSettings, DefaultsAndTheNetworksOwnFloors) {
    TempWorkDir dir;
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // IniFile opens it. Intervals of 10 s for WU and 30 s for CWOP lie under their floors and are
    // raised to 60 and 300, while Windy's 600 is kept. PWSweather and WOW have no section and show
    // the defaults.
    std::ofstream(kConfigFile) << "[Upload.WU]\nEnabled=1\nStationId=I1\nIntervalSeconds=10\n"
                               << "[Upload.Windy]\nIntervalSeconds=600\nUrl=http://127.0.0.1:9/w\n"
                               << "[Upload.CWOP]\nIntervalSeconds=30\n"
                               << "[Station]\nLatitude=52.25\nLongitude=east\nAltitude=110\n";
    const IniFile ini(kConfigFile);
    struct Case {
        Network network;
        bool enabled;
        int interval;
        const char* url;
    } cases[] = {
        {Network::WU, true, 60,
         "https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php"},
        {Network::PWSweather, false, 60, "https://pwsupdate.pwsweather.com/api/v1/submitwx"},
        {Network::WOW, false, 300, "https://wow.metoffice.gov.uk/automaticreading"},
        {Network::Windy, false, 600, "http://127.0.0.1:9/w"},
        {Network::CWOP, false, 300, ""},
    };
    for (const Case& c : cases) {
        const upload::UploadSettings s = upload::ReadUploadSettings(ini, c.network);
        EXPECT_EQ(s.enabled, c.enabled) << upload::InfoOf(c.network).name;
        EXPECT_EQ(s.intervalSeconds, c.interval) << upload::InfoOf(c.network).name;
        EXPECT_EQ(s.url, c.url);
    }
    const upload::UploadSettings cwop = upload::ReadUploadSettings(ini, Network::CWOP);
    EXPECT_EQ(cwop.host, "cwop.aprs.net");
    EXPECT_EQ(cwop.port, 14580);
    // Each coordinate is read on its own: a longitude that is no number stays empty without
    // spoiling the latitude or altitude.
    const StationLocation where = ReadStationLocation(ini);
    EXPECT_EQ(where.latitude, 52.25);
    EXPECT_FALSE(where.longitude) << "not a number";
    EXPECT_EQ(where.altitude, 110);
    // Names match without regard to case, but the name of an INI section is not a network's name.
    EXPECT_EQ(upload::NetworkNamed("windy"), Network::Windy);
    EXPECT_FALSE(upload::NetworkNamed("Upload.WU"));
}
