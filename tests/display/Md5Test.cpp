// The MD5 digest against the standard's values (taken from md5sum).
#include <gtest/gtest.h>

#include "Md5.h"

namespace {

// MD5 appends one byte and an eight-byte length: 55 + 9 fills a block of 64 exactly, while 56
// needs a second one. Length 64 leaves no rest of the text for the last block.
TEST(Md5Hex, GivesTheStandardDigestsAroundTheBlockEdges) {
    const std::string text =
        "Wiatrownik mierzy wiatr, deszcz i temperature co chwile; 0123456789 abcdefghij";
    const struct {
        std::size_t length;
        const char* digest;
    } cases[] = {
        {0, "d41d8cd98f00b204e9800998ecf8427e"},  {55, "731109c85be50546d2e6075c1b6de32e"},
        {56, "e78b2cfdb7cef96c49fa32fcd16caf8c"}, {63, "5f532ce4ff44c6343e1dabe31a2481b8"},
        {64, "93dd36866a677117a96759431048b0e8"}, {65, "34a4b082ed7725f4bea30ce6a20cd865"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(text.substr(0, c.length)), c.digest) << c.length;
    // The explicit length keeps the zero byte, at which a plain C string would end. Bytes above
    // 0x7F must enter the digest unsigned.
    EXPECT_EQ(Md5Hex(std::string("\xff\x80\x00", 3)), "1c3de5a5ff8863c6c9731b06d1702e10");
    EXPECT_EQ(Md5Hex("Pogoda"), "13528bc5603ec04750c5d106ac852e60");
    EXPECT_EQ(Md5Hex("1_Pogoda"), "a8a4db3e07a49576e80baadcbbf0b5a2");
}

}  // namespace
