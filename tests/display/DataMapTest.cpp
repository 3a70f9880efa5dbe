// The data-map reader, its text operations and the character sets of
// the files.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

#include "DataMap.h"
#include "TempCwd.h"
#include "TextCodec.h"

namespace {

using Row = std::tuple<unsigned, int, std::string, std::string, std::string,
                       std::vector<std::string>, std::string, float, int>;

// Flattens an entry into a tuple, so that a whole map compares in one step. The one-byte offset
// widens to int here and a failure prints it as a number instead of a character.
Row RowOf(unsigned key, const Data& d) {
    return {key, d.offset, d.kind, d.title, d.subTitle, d.charts, d.unit, d.divisor, d.addend};
}

using Strings = std::vector<std::string>;

// A line counts only with exactly eight fields and no '#' in it; the heading, the commented lines
// and those with seven or nine fields are dropped without using up a key. Six entries fill a page,
// so the seventh and eighth are ignored.
TEST(ReadDataMap, ReadsTheAcceptedLinesOfAFile) {
    TempCwd cwd;
    cwd.write("1_Pogoda.txt",
              "Pomiary na zewnatrz\n"
              "0;temp;Temperatura;na zewnatrz;log1h,log12h;C;10;-400\r\n"
              "2;humi;Wilgotnosc;;log1h,log12h;%;10;0\n"
              "4;press;Cisnienie;;log1h;hPa;1;0\n"
              "#6;wind;Wiatr;;;m/s;10;0\n"
              "0;t;T;;;C;10;0 #note\n"
              "0;t;T;;;C;10\n"
              "0;t;T;;;C;10;0;\n"
              "  3 ; t ; T ; s ; log1h ; C ; 2.5 ; -1  \r\n"
              "256;w1250;Wilgotno\x9c\xe6;;log1h, log12h;%;10;0\r\n"
              "-2;utf8;Ci\xc5\x9bnienie;\xc5\x82\xc3\xb3"
              "d\xc5\xba;,log1h;hPa;1e1;7x\n"
              "6;seventh;S;;;;1;0\n"
              "8;eighth;E;;;;1;0");
    const DataMap map = ReadDataMap("1_Pogoda.txt");

    // Offsets keep their low byte: 256 becomes 0 and -2 becomes 254. Fields lose the blanks around
    // them, but the pieces of the chart field do not, hence " log12h". An empty first chart piece
    // is kept too.
    const std::vector<Row> expected = {
        {0, 0, "temp", "Temperatura", "na zewnatrz", Strings{"log1h", "log12h"}, "C", 10.f, -400},
        {1, 2, "humi", "Wilgotnosc", "", Strings{"log1h", "log12h"}, "%", 10.f, 0},
        {2, 4, "press", "Cisnienie", "", Strings{"log1h"}, "hPa", 1.f, 0},
        {3, 3, "t", "T", "s", Strings{"log1h"}, "C", 2.5f, -1},
        {4, 0, "w1250", "Wilgotność", "", Strings{"log1h", " log12h"}, "%", 10.f, 0},
        {5, 254, "utf8", "Ciśnienie", "łódź", Strings{"", "log1h"}, "hPa", 10.f, 7},
    };
    std::vector<Row> got;
    // The map is walked as it iterates, so the comparison also fixes that keys come in rising
    // order.
    for (const auto& [key, d] : map) got.push_back(RowOf(key, d));
    EXPECT_EQ(got, expected);
}

// Conversion takes the leading number and ignores the rest: "12x" is 12, "7.9" as an offset is 7,
// and text without a number is 0. An addend wraps at 32 bits, so 4294967297, which is 2^32 + 1,
// gives 1. An infinite divisor becomes 0.
TEST(ReadDataMap, ConvertsNumbersLikeTheStationsFiles) {
    struct Case {
        const char* offset;
        const char* divisor;
        const char* addend;
        int wantOffset;
        float wantDivisor;
        int wantAddend;
    } cases[] = {
        {"256", "10", "-400", 0, 10.f, -400},
        {"0", "2.5", "+3", 0, 2.5f, 3},
        {"abc", "abc", "abc", 0, 0.f, 0},
        {"-2", "-0.5e1", "12x", 254, -5.f, 12},
        {"7.9", ".5", "4294967297", 7, .5f, 1},
        {"", "", "", 0, 0.f, 0},
        {"+1", "inf", "-2147483648", 1, 0.f, INT32_MIN},
    };
    TempCwd cwd;
    for (const Case& c : cases) {
        // The fields around the three numbers stay the same, so a line is accepted for its count
        // of fields even when its numbers are empty or unreadable.
        cwd.write("m.txt", std::string(c.offset) + ";k;T;;;u;" + c.divisor + ";" + c.addend + "\n");
        const DataMap map = ReadDataMap("m.txt");
        // Asserted, because at(0) below would throw on an empty map.
        ASSERT_EQ(map.size(), 1u) << c.offset;
        EXPECT_EQ(map.at(0).offset, c.wantOffset) << c.offset;
        EXPECT_EQ(map.at(0).divisor, c.wantDivisor) << c.divisor;
        EXPECT_EQ(map.at(0).addend, c.wantAddend) << c.addend;
    }
}

TEST(ReadDataMap, AFileThatCannotBeOpenedGivesAnEmptyMap) {
    TempCwd cwd;
    EXPECT_TRUE(ReadDataMap("no_such_file.txt").empty());
    // A directory can bear a map's name; it gives no lines, just like a file that is not there.
    cwd.mkdir("1_dir.txt");
    EXPECT_TRUE(ReadDataMap("1_dir.txt").empty());
}

// The result has two pieces more than there are separators: "a;;b" has two and gives four pieces.
// The last one is an empty marker, so a caller that counts fields must allow for it.
TEST(TextOperations, SplitKeepsEmptyPiecesAndEndsWithAMarker) {
    EXPECT_EQ(Split("", ";"), (Strings{"", ""}));
    EXPECT_EQ(Split("a;;b", ";"), (Strings{"a", "", "b", ""}));
    EXPECT_EQ(Split("log1h,,log12h", ","), (Strings{"log1h", "", "log12h", ""}));
    EXPECT_EQ(Split("a<>b<>", "<>"), (Strings{"a", "b", "", ""}));
}

TEST(TextOperations, TrimRemovesWhiteSpaceAtBothEnds) {
    EXPECT_EQ(Trim(" \t\v\f\r\n a b \r\n"), "a b");
    EXPECT_EQ(Trim(" \r\n"), "");
    EXPECT_EQ(Trim("x"), "x");
}

// The stem drops the directories and cuts at the last dot only. The extension keeps its dot and
// its case, and a name without a dot comes back whole, so "README" is its own extension.
TEST(TextOperations, FileStemAndExtension) {
    EXPECT_EQ(FileStem("maps/1_Pogoda.txt"), "1_Pogoda");
    EXPECT_EQ(FileStem("1_a.b.txt"), "1_a.b");
    EXPECT_EQ(FileStem("a/b/README"), "README");
    EXPECT_EQ(FileExtension("1_a.TXT"), ".TXT");
    EXPECT_EQ(FileExtension("1_a.txt.bak"), ".bak");
    EXPECT_EQ(FileExtension("README"), "README");
}

TEST(TextCodec, TakesValidUtf8AsItIsAndAnythingElseAsWindows1250) {
    EXPECT_EQ(TextToUtf8("Wilgotno\xc5\x9b\xc4\x87"), "Wilgotność");
    EXPECT_EQ(TextToUtf8("Wilgotno\x9c\xe6"), "Wilgotność");
    // 0x80 is the euro sign in Windows-1250, while 0x81 is unassigned there and turns into U+FFFD,
    // whose UTF-8 form is the three bytes at the end.
    EXPECT_EQ(TextToUtf8("\xa3\xf3\x64\x9f \x80 \x81"), "Łódź € \xef\xbf\xbd");
    // Overlong forms, surrogates and cut sequences are not UTF-8.
    EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));
    EXPECT_FALSE(IsValidUtf8("\xc5"));
    // This would be U+110000, one past the last code point of Unicode.
    EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));
    // A four-byte sequence inside the range, U+1F32C, is accepted.
    EXPECT_TRUE(IsValidUtf8("\xf0\x9f\x8c\xac"));
}

}  // namespace
