// Section Web: the listen address and the page's number and time texts.
#include <gtest/gtest.h>

#include "IniFile.h"
#include "TempWorkDir.h"
#include "WebFormat.h"
#include "WebSettings.h"
#include "WebSupport.h"

namespace {

// The accepted port range is 0 to 65535, so 65536 and -1 are refused, as is a missing port. An
// IPv6 address needs its brackets, an IPv4 one must not have them, and localhost is the one name
// taken here; example.org is refused.
TEST(WebListen, ReadsAddressesOfBothFamilies) {
    const struct {
        const char* text;
        const char* address;  // null: refused
        int port;
    } cases[] = {
        {"127.0.0.1:8089", "127.0.0.1", 8089},
        {"0.0.0.0:8089", "0.0.0.0", 8089},
        {"[::]:8089", "any", 8089},
        {"[::1]:9000", "::1", 9000},
        {"localhost:1", "127.0.0.1", 1},
        {"192.168.1.5:0", "192.168.1.5", 0},
        {"127.0.0.1", nullptr, 0},
        {"127.0.0.1:", nullptr, 0},
        {":8089", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:-1", nullptr, 0},
        {"::1:8089", nullptr, 0},
        {"[127.0.0.1]:8089", nullptr, 0},
        {"example.org:8089", nullptr, 0},
        {"[::1:8089", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = web::ParseListen(c.text);
        // A refused case ends here, since the checks below would read an empty result and build a
        // string from a null pointer.
        if (!c.address) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
        if (std::string(c.address) == "any")
            EXPECT_EQ(parsed->address, QHostAddress(QHostAddress::Any)) << c.text;
        else
            EXPECT_EQ(parsed->address, QHostAddress(QString::fromLatin1(c.address))) << c.text;
    }
}

TEST(WebSettings, DefaultsAndKeys) {
    TempWorkDir dir;
    const IniFile ini("Konfiguracja.ini");
    // Read before a key is written, so these values are the defaults; the second read uses the
    // same IniFile after three writes.
    web::WebSettings s = web::ReadWebSettings(ini);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.listen, "127.0.0.1:8089");
    EXPECT_TRUE(s.hosts.empty());
    ini.writeString("Web", "Enabled", "0");
    ini.writeString("Web", "Listen", "[::]:8090");
    // The stray blanks, the capital S and the empty items after the last commas must vanish, which
    // leaves two lower-case names.
    ini.writeString("Web", "Hosts", " Stacja.lan, pogoda.local ,,");
    s = web::ReadWebSettings(ini);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.listen, "[::]:8090");
    EXPECT_EQ(s.hosts, (std::vector<std::string>{"stacja.lan", "pogoda.local"}));
}

// A bare ::1 has colons but no port, so the text cannot simply be cut at its last colon.
TEST(WebHost, TheHostPartLosesPortBracketsAndCase) {
    const struct {
        const char* header;
        const char* host;
    } cases[] = {
        {"127.0.0.1:8089", "127.0.0.1"},
        {"LocalHost", "localhost"},
        {"[::1]:8089", "::1"},
        {"[FE80::1]", "fe80::1"},
        {"::1", "::1"},
        {" stacja.lan:80 ", "stacja.lan"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(web::HostPart(c.header), c.host) << c.header;
}

// Six significant digits are kept: 123456.7 rounds to 123457, while 1234567 needs an exponent.
// Minus zero loses its sign.
TEST(WebFormat, NumbersAsTheGaugesAndLocalIsoTimes) {
    const struct {
        double value;
        const char* text;
    } numbers[] = {{21.5, "21.5"},       {64, "64"},           {-2.5, "-2.5"},
                   {1013.25, "1013.25"}, {123456.7, "123457"}, {1234567, "1.23457e+06"},
                   {0.00001, "1e-05"},   {-0.0, "0"}};
    for (const auto& n : numbers) EXPECT_EQ(web::FormatNumber(n.value), n.text) << n.value;
    EXPECT_EQ(web::FormatNumber(21.7f), "21.7");  // a float reading, not its double digits

    web::IsoClock clock;  // the tests run 5:45 east of UTC
    EXPECT_EQ(clock.format(webtest::Local(2024, 3, 5, 10, 0)), "2024-03-05T10:00:00+05:45");
    // Local counts in whole minutes, so the 59 seconds are added by hand to reach the last second
    // of the year.
    EXPECT_EQ(clock.format(webtest::Local(2024, 12, 31, 23, 59) + 59), "2024-12-31T23:59:59+05:45");
    // Local midnight is 18:15 UTC of the day before, so rounding down to a whole UTC day would
    // give 05:45 local time instead.
    EXPECT_EQ(web::IsoClock::LocalMidnight(webtest::Local(2024, 3, 5, 10, 0)),
              webtest::Local(2024, 3, 5, 0, 0));
    EXPECT_EQ(web::JsonString("a\"b\\c\n\x01ż"), "\"a\\\"b\\\\c\\n\\u0001ż\"");
    EXPECT_EQ(web::DisplayUnit("C"), "°C");
    EXPECT_EQ(web::DisplayUnit("hPa"), "hPa");
}

}  // namespace

// Home Assistant links the station's device to this address.
TEST(WebSettings, ThePageUrlForOtherMachinesIsGivenOnlyBeyondLoopback) {
    // A wildcard address is replaced by the given host name, while a specific one is kept, with
    // brackets for IPv6. Loopback, port 0 and unreadable text give an empty URL.
    struct Case {
        const char* listen;
        const char* url;
    };
    const Case cases[] = {
        {"127.0.0.1:8089", ""},
        {"localhost:8089", ""},
        {"[::1]:8089", ""},
        {"0.0.0.0:8089", "http://stacja:8089/"},
        {"[::]:8090", "http://stacja:8090/"},
        {"192.0.2.7:8089", "http://192.0.2.7:8089/"},
        {"[2001:db8::5]:80", "http://[2001:db8::5]:80/"},
        {"0.0.0.0:0", ""},
        {"nonsense", ""},
    };
    for (const Case& c : cases) {
        web::WebSettings settings;
        settings.listen = c.listen;
        EXPECT_EQ(web::OutsideUrl(settings, "stacja"), c.url) << c.listen;
    }
    // The same address gave a URL in the cases above, so the empty result here comes from the
    // enabled flag alone.
    web::WebSettings off;
    off.enabled = false;
    off.listen = "0.0.0.0:8089";
    EXPECT_EQ(web::OutsideUrl(off, "stacja"), "");
}
