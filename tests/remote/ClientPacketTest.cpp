// The client's check of a state reply that came Base64-coded in a chat body.
#include <gtest/gtest.h>

#include "Base64.h"
#include "ClientPacket.h"
#include "CommandService.h"

namespace {

// The size is passed on its own, so zero bytes inside a packet reach the encoder instead of ending
// the text.
std::string Coded(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(ClientPacket, ChecksLengthByteAndChecksum) {
    struct Case {
        const char* what;
        std::string body;
        std::optional<std::string> payload;
    };
    const std::string thirty(30, '\x5a');  // even count: checksum 0
    // A packet is a length byte, that many payload bytes and the XOR of the payload: 02 10 20 30
    // holds 10 20, as 0x10 ^ 0x20 = 0x30. Bytes after the checksum are tolerated up to 32 decoded
    // bytes in all, so one extra byte passes but 34 bytes fail although the packet in front is
    // good. A zero length is refused even with a matching checksum.
    const Case cases[] = {
        {"good", "AhAgMA==", std::string("\x10\x20", 2)},
        {"good, bytes after the packet", Coded(std::string("\x02\x10\x20\x30\x99", 5)),
         std::string("\x10\x20", 2)},
        {"good, zero bytes in the payload", Coded(std::string("\x03\x00\x07\x00\x07", 5)),
         std::string("\x00\x07\x00", 3)},
        {"largest packet", Coded("\x1e" + thirty + std::string(1, '\0')), thirty},
        {"bad checksum", Coded(std::string("\x02\x10\x20\x31", 4)), std::nullopt},
        {"short", Coded(std::string("\x03\x10\x20\x30", 4)), std::nullopt},
        {"length byte only", Coded(std::string("\x01", 1)), std::nullopt},
        {"empty packet", Coded(std::string("\x00\x00", 2)), std::nullopt},
        {"empty body", "", std::nullopt},
        {"not Base64", "!!!!", std::nullopt},
        {"Base64 of text", "OK", std::nullopt},
        {"length byte too large", Coded(std::string("\xff\x10\x20\x30", 4)), std::nullopt},
        {"length byte past 32 bytes", Coded("\x1f" + std::string(31, '\x01') + "\x01"),
         std::nullopt},
        {"more than 32 bytes", Coded("\x1e" + thirty + std::string(1, '\0') + "xx"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remote::CheckClientPacket(c.body), c.payload) << c.what;
    }
}

// What the server copy sends, the client copy takes back unchanged.
TEST(ClientPacket, RoundTripWithTheServersEncoding) {
    // 1 to 30 are the payload lengths a packet can hold; with length byte and checksum the largest
    // fills 32 bytes.
    for (int n = 1; n <= 30; ++n) {
        std::string payload;
        // The cast keeps the low eight bits, so payloads also hold bytes above 0x7f: n = 1, i = 4
        // gives 149.
        for (int i = 0; i < n; ++i) payload.push_back(static_cast<char>(i * 37 + n));
        const auto body = remote::EncodeStatePacket(payload);
        ASSERT_TRUE(body.has_value()) << n;
        EXPECT_EQ(remote::CheckClientPacket(*body), payload) << n;
    }
}

}  // namespace
