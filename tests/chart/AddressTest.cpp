// The chart address from a log reply, the window's title and command, and
// the pieces of an HTTP address.
#include <gtest/gtest.h>

#include "ChartAddress.h"

using namespace chart;

namespace {

// These are table tests of plain string functions, with no window and no connection. One half
// follows a log reply through splitting into lines, pairing and joining into a chart address,
// along with the title and command built from the same log names and kinds. The other half takes
// an address apart into host, port and path and turns the result into request text. The tests
// depend on no order among themselves.
const std::string kBase = "http://127.0.0.1:8088/chart/remote-temp/";

// Runs the whole chain: LogLines splits the reply, LogPairs takes time and value from the lines
// after the first, and ChartAddress joins them. "log1h temp\n10:00 21.5\n10:10 21.7" is three
// lines and two pairs, giving the base, then "10:00,21.5|10:10,21.7", then "/temp.jpg".
std::string AddressOf(const std::string& reply, const std::string& kind = "temp",
                      const std::string& base = kBase) {
    return ChartAddress(base, LogPairs(LogLines(reply)), kind);
}

struct AddressCase {
    const char* what;
    std::string reply;
    std::string kind;
    std::string base;
    // Checked apart from the address, so a failure tells wrong splitting from wrong joining. An
    // empty line stops the count: a header, two samples, an empty line and another sample count as
    // 3.
    std::size_t lines;  // log lines counted, the first one included
    std::string address;
};

class ChartAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ChartAddressTable, BuildsTheAddressFromTheLog) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(LogLines(c.reply).size(), c.lines) << c.what;
    EXPECT_EQ(AddressOf(c.reply, c.kind, c.base), c.address) << c.what;
}

// A single blank separates the fields, so "10:00  21.5" has an empty second field and "10:20 1 2"
// keeps just the 1. A tab or a lone CR inside a line separates nothing and stays in the value,
// where it is encoded as %09 or %0D. Commas and bars from the data are encoded too, since the bare
// ones divide fields and pairs.
INSTANTIATE_TEST_SUITE_P(
    Logs, ChartAddressTable,
    ::testing::Values(
        AddressCase{"three lines give two pairs", "log1h temp\n10:00 21.5\n10:10 21.7", "temp",
                    kBase, 3, kBase + "10:00,21.5|10:10,21.7/temp.jpg"},
        AddressCase{"a trailing line break adds nothing", "log1h temp\n10:00 21.5\n10:10 21.7\n",
                    "temp", kBase, 3, kBase + "10:00,21.5|10:10,21.7/temp.jpg"},
        AddressCase{"double blank and a single field give empty second fields",
                    "log1h temp\n10:00  21.5\n10:10\n10:20 1 2", "temp", kBase, 4,
                    kBase + "10:00,|10:10,|10:20,1/temp.jpg"},
        AddressCase{"CR LF lines work like LF lines", "log1h humi\r\n10:00 55\r\n\t10:10 56 \r\n",
                    "humi", kBase, 3, kBase + "10:00,55|10:10,56/humi.jpg"},
        AddressCase{"an empty line ends the log", "log1h temp\n10:00 1\n10:10 2\n\n10:20 3", "temp",
                    kBase, 3, kBase + "10:00,1|10:10,2/temp.jpg"},
        AddressCase{"an empty CR LF line ends the log too",
                    "log1h temp\r\n10:00 1\r\n\r\n10:20 3\r\n", "temp", kBase, 2,
                    kBase + "10:00,1/temp.jpg"},
        AddressCase{"an unknown kind names the image unchanged", "x\n1 2\n3 4", "wind", kBase, 3,
                    kBase + "1,2|3,4/wind.jpg"},
        AddressCase{"a base without http:// is used as it is", "x\n1 2\n3 4", "temp",
                    "charts.example/c/", 3, "charts.example/c/1,2|3,4/temp.jpg"},
        AddressCase{"bytes outside the safe set are percent-encoded",
                    "x\n10:00 a,b|c/d\n10:10 %\x7f\xc5\x82\n\x01x y\"z", "temp", kBase, 4,
                    kBase + "10:00,a%2Cb%7Cc%2Fd|10:10,%25%7F%C5%82|%01x,y%22z/temp.jpg"},
        AddressCase{"a line break or header cannot get into the request",
                    "x\n10:00 1\r\n10:10 2\rHost:\tevil\r\n", "temp", kBase, 3,
                    kBase + "10:00,1|10:10,2%0DHost:%09evil/temp.jpg"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) {
        // Test names may hold only letters, digits and underscores, so the index is used instead
        // of the descriptive text.
        return "Case" + std::to_string(info.index);
    });

TEST(PercentEncode, KeepsLettersDigitsAndTheSafePunctuationOnly) {
    EXPECT_EQ(PercentEncode("AZaz09.:+-_~"), "AZaz09.:+-_~");
    // The slash is encoded as well, so this suits single fields; a whole address passed through it
    // would lose its path separators.
    EXPECT_EQ(PercentEncode(" \t\r\n?#&=/"), "%20%09%0D%0A%3F%23%26%3D%2F");
    // The explicit length keeps the NUL byte, at which a plain literal would end. 0xFF must give
    // two hex digits even where char is signed.
    EXPECT_EQ(PercentEncode(std::string("\0\xff", 2)), "%00%FF");
    EXPECT_EQ(PercentEncode(""), "");
}

// Quantity and period are looked up independently: "wind" drops the quantity but keeps the period,
// "log24h" the reverse.
TEST(ChartTitle, AppendsTheQuantityAndThePeriod) {
    struct {
        const char* kind;
        const char* log;
        const char* title;
    } cases[] = {
        {"temp", "log1h", "Wykres temperatury z ostatniej godziny"},
        {"humi", "log12h", "Wykres wilgotności powietrza z ostatnich 12 godzin"},
        {"press", "log1h", "Wykres ciśnienia atmosferycznego z ostatniej godziny"},
        {"wind", "log12h", "Wykres z ostatnich 12 godzin"},
        {"temp", "log24h", "Wykres temperatury"},
        {"", "", "Wykres"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChartTitle(c.kind, c.log), c.title) << c.kind << c.log;
}

TEST(ChartCommand, IsAtPlusLogNameEqualsKind) {
    EXPECT_EQ(ChartCommand("log1h", "temp"), "at+log1h=temp");
    EXPECT_EQ(ChartCommand("log12h", "press"), "at+log12h=press");
}

struct TargetCase {
    std::string address;
    // When false, parsing must give no value and the fields below are not compared.
    bool valid;
    // host is the bare name, without IPv6 brackets; hostHeader keeps the brackets and the port
    // written in the address, as in "::1" against "[::1]:8088".
    std::string host, hostHeader;
    unsigned short port;
    std::string path;
};

// The scheme may be missing, the port defaults to 80 and the path to "/". A colon after the host
// must be followed by digits alone, from 1 to 65535; 65536 must be refused, since in an unsigned
// short it would wrap to 0. A bracketed host may be followed only by a port, a path or the end.
TEST(ParseHttpAddress, HostPortAndPath) {
    const TargetCase cases[] = {
        {"http://example.org/chart/a/1,2/temp.jpg", true, "example.org", "example.org", 80,
         "/chart/a/1,2/temp.jpg"},
        {"http://127.0.0.1:8088/chart/x/", true, "127.0.0.1", "127.0.0.1:8088", 8088, "/chart/x/"},
        {"example.org/c", true, "example.org", "example.org", 80, "/c"},
        {"http://example.org", true, "example.org", "example.org", 80, "/"},
        {"http://example.org:81", true, "example.org", "example.org:81", 81, "/"},
        {"http://[::1]:8088/c", true, "::1", "[::1]:8088", 8088, "/c"},
        {"http://[::1]/c", true, "::1", "[::1]", 80, "/c"},
        {"xx http://h/p", true, "h", "h", 80, "/p"},  // up to the first http:// is dropped
        {"http://h:65535/", true, "h", "h:65535", 65535, "/"},
        {"http:///path", false, "", "", 0, ""},
        {"", false, "", "", 0, ""},
        {"http://h:/p", false, "", "", 0, ""},
        {"http://h:0/p", false, "", "", 0, ""},
        {"http://h:65536/p", false, "", "", 0, ""},
        {"http://h:80a/p", false, "", "", 0, ""},
        {"http://[::1/p", false, "", "", 0, ""},
        {"http://[::1]x/p", false, "", "", 0, ""},
        {"http://:8088/p", false, "", "", 0, ""},
    };
    for (const TargetCase& c : cases) {
        const std::optional<HttpTarget> t = ParseHttpAddress(c.address);
        // Checked first, so that the parts are read only from a result that exists.
        ASSERT_EQ(t.has_value(), c.valid) << c.address;
        if (!t) continue;
        EXPECT_EQ(t->host, c.host) << c.address;
        EXPECT_EQ(t->hostHeader, c.hostHeader) << c.address;
        EXPECT_EQ(t->port, c.port) << c.address;
        EXPECT_EQ(t->path, c.path) << c.address;
    }
}

TEST(HttpRequest, IsThreeCrLfLines) {
    const HttpTarget t = *ParseHttpAddress("http://127.0.0.1:8088/chart/x/1,2/temp.jpg");
    // The third line is the empty one that ends the headers; without it a server would go on
    // waiting for more.
    EXPECT_EQ(HttpRequest(t), "GET /chart/x/1,2/temp.jpg HTTP/1.0\r\nHost: 127.0.0.1:8088\r\n\r\n");
}

}  // namespace
