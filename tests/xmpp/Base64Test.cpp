// Base64 coding of station packets.
#include <gtest/gtest.h>

#include "Base64.h"

namespace {

// The size is passed along, so a zero byte does not end the input.
std::string Encode(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Lengths 0 to 6 cover each remainder by three: one byte left over gives two padding signs, two
// give one.
TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Encode(plain), coded) << plain;
        EXPECT_EQ(Base64Decode(coded), plain) << coded;
    }
}

TEST(Base64, ZeroAndHighBytesSurvive) {
    // The explicit length is needed, as the text would otherwise end at its first zero byte.
    const std::string packet("\x05\x00\xff\x00\x80\x7f\x85", 7);
    const std::string coded = Encode(packet);
    EXPECT_EQ(coded, "BQD/AIB/hQ==");
    EXPECT_EQ(Base64Decode(coded), packet);
    EXPECT_EQ(Base64Decode("AAA="), std::string("\0\0", 2));
}

// Bytes decoded before the stop are kept. A lone Y holds six bits and yields nothing, while Ym
// holds twelve, enough for b without padding.
TEST(Base64, DecodeStopsAtFirstForeignCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v YmFy", "foo"}, {"Zm9v\r\nYmFy", "foo"}, {"Zm9vYg==Zm9v", "foob"},
        {"Zm9vY", "foo"},     {"Zm9vYm", "foob"},      {"*Zm9v", ""},
    };
    for (const auto& [coded, plain] : cases) EXPECT_EQ(Base64Decode(coded), plain) << coded;
}

}  // namespace
