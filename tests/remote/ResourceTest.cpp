// The sign-in resource: role word, host name, port and channel, start time.
#include <gtest/gtest.h>

#include "Resource.h"

namespace {

const char* const StationHost = "stacja.example.org";
const char* const NoHost = "";

// The first flag brings in port and channel, and the second turns the role word to Klient and
// appends the start time. With both set the result is
// "Klient/stacja.example.org/ttyUSB0/C007/1700000000"; with only the second, port and channel stay
// out even when given, as in "Klient/stacja.example.org/1700000000".
TEST(Resource, PiecesByRoleAndWhatIsKnown) {
    struct Case {
        const char* what;
        // The rows fill this by position, and its first two members are both flags, so swapping
        // them still compiles and changes the role.
        remote::ResourceParts parts;
        const char* host;
        const char* resource;
    };
    const Case cases[] = {
        {"server",
         {true, false, "/dev/ttyUSB0", "C000", 0},
         StationHost,
         "Serwer/stacja.example.org/ttyUSB0/C000"},
        {"server, no host name",
         {true, false, "/dev/ttyUSB0", "C000", 0},
         NoHost,
         "Serwer/ttyUSB0/C000"},
        {"port without a directory",
         {true, false, "ttyS0", "C012", 0},
         StationHost,
         "Serwer/stacja.example.org/ttyS0/C012"},
        {"by-id link",
         {true, false, "/dev/serial/by-id/usb-FTDI_FT232R_A9-if00-port0", "C005", 0},
         StationHost,
         "Serwer/stacja.example.org/usb-FTDI_FT232R_A9-if00-port0/C005"},
        {"trailing slash",
         {true, false, "/dev/ttyACM0/", "C000", 0},
         NoHost,
         "Serwer/ttyACM0/C000"},
        {"no port name",
         {true, false, "", "C000", 0},
         StationHost,
         "Serwer/stacja.example.org/C000"},
        {"both mode flags",
         {true, true, "/dev/ttyUSB0", "C007", 1700000000},
         StationHost,
         "Klient/stacja.example.org/ttyUSB0/C007/1700000000"},
        {"client",
         {false, true, "/dev/ttyUSB0", "C000", 1700000000},
         StationHost,
         "Klient/stacja.example.org/1700000000"},
        {"client, no host name", {false, true, "", "", 1700000000}, NoHost, "Klient/1700000000"},
        {"a host name with a slash is left out",
         {true, false, "ttyS1", "C000", 0},
         "a/b",
         "Serwer/ttyS1/C000"},
    };
    for (const auto& c : cases) {
        // An EXPECT lets the remaining rows run after a mismatch, and the label names the row that
        // failed.
        EXPECT_EQ(remote::BuildResource(c.parts, c.host), c.resource) << c.what;
    }
}

TEST(Resource, PortPieceIsTheLastPathComponent) {
    EXPECT_EQ(remote::PortPiece("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(remote::PortPiece("ttyUSB0"), "ttyUSB0");
    // Only the slash separates components; the colons and dots of a by-path name stay in the
    // piece.
    EXPECT_EQ(remote::PortPiece("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"),
              "pci-0000:00:14.0-usb-0:2:1.0-port0");
    EXPECT_EQ(remote::PortPiece("/"), "");
    EXPECT_EQ(remote::PortPiece(""), "");
}

// With the system's own lookup the resource still has no empty piece.
TEST(Resource, SystemLookupNeverLeavesAnEmptyPiece) {
    // The name depends on the machine running the test, so the checks below hold for a known name
    // and for an empty one alike.
    const std::string host = remote::CanonicalHostName();
    EXPECT_EQ(host.find('/'), std::string::npos);
    const std::string resource =
        remote::BuildResource({true, false, "/dev/ttyUSB0", "C000", 0}, host);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(resource.rfind("Serwer/", 0), 0u) << resource;
    EXPECT_EQ(resource.find("//"), std::string::npos) << resource;
    EXPECT_NE(resource.back(), '/');
    EXPECT_EQ(resource, host.empty() ? "Serwer/ttyUSB0/C000" : "Serwer/" + host + "/ttyUSB0/C000");
}

}  // namespace
