// INI access: private-profile semantics of reads and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "IniFile.h"
#include "TempWorkDir.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(IniFile, Hc12BooleanValues) {
    struct Case {
        const char* file;  // nullptr: no file at all
        bool expected;
    };
    const Case cases[] = {
        {"[Main]\nHC12=1\n", true}, {"[Main]\nHC12=0\n", false},   {"[Main]\nOther=1\n", false},
        {nullptr, false},           {"[Main]\nHC12=abc\n", false}, {"[Main]\nHC12=0x10\n", true},
        {"[main]\nhc12=1\n", true}, {"[Main]\nHC12=0X0\n", false}, {"[Main]\nHC12=-3\n", true},
        {"[Main]\nHC12=\n", false},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        if (c.file) WriteFile("Konfiguracja.ini", c.file);
        EXPECT_EQ(IniFile(kConfigFile).readBool("Main", "HC12", false), c.expected)
            << (c.file ? c.file : "(no file)");
        // A default of true shows that a bad value really falls back.
        if (c.file && std::string(c.file).find("abc") != std::string::npos) {
            EXPECT_TRUE(IniFile(kConfigFile).readBool("Main", "HC12", true));
        }
    }
}

TEST(IniFile, WriteKeepsOtherSectionsAndKeys) {
    TempWorkDir dir;
    WriteFile(
        "Konfiguracja.ini",
        "[Main]\nPathToDataMaps=mapy/\nHC12=0\n[Account]\nUser=ala\n[Chart]\nurl=http://x/\n");
    IniFile ini(kConfigFile);
    ini.writeBool("MAIN", "hc12", true);  // names match without regard to case
    EXPECT_TRUE(ini.readBool("Main", "HC12", false));
    EXPECT_EQ(ini.readString("Main", "PathToDataMaps", ""), "mapy/");
    EXPECT_EQ(ini.readString("account", "user", ""), "ala");
    EXPECT_EQ(ini.readString("Chart", "URL", ""), "http://x/");
    const std::string text = ReadFile("Konfiguracja.ini");
    EXPECT_EQ(text.find("hc12"), std::string::npos) << "the key keeps its stored spelling";
}

TEST(IniFile, ReadsSeeChangesMadeByHand) {
    TempWorkDir dir;
    IniFile ini(kConfigFile);
    EXPECT_EQ(ini.readString("Main", "PathToDataMaps", "maps/"), "maps/");
    WriteFile("Konfiguracja.ini", "[Main]\nPathToDataMaps=/srv/mapy\n");
    EXPECT_EQ(ini.readString("Main", "PathToDataMaps", "maps/"), "/srv/mapy");
}

TEST(IniFile, UsesTheCurrentDirectory) {
    TempWorkDir first;
    IniFile(kConfigFile).writeString("Main", "HC12", "1");
    {
        TempWorkDir second;
        EXPECT_FALSE(IniFile(kConfigFile).readBool("Main", "HC12", false));
        IniFile(kConfigFile).writeString("Main", "HC12", "0");
        EXPECT_NE(ReadFile(second.file("Konfiguracja.ini")).find("HC12"), std::string::npos);
    }
    EXPECT_TRUE(IniFile(kConfigFile).readBool("Main", "HC12", false));
}

TEST(IniFile, ReadOnlyFileOrDirectoryRaisesTheWriteError) {
    if (::geteuid() == 0) {
        // root ignores permission bits; a file inside a directory that is a
        // regular file can never be written, for anyone.
        TempWorkDir dir;
        WriteFile("notadir", "x");
        IniFile ini("notadir/Konfiguracja.ini");
        try {
            ini.writeString("Main", "HC12", "1");
            FAIL() << "write did not fail";
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), "Unable to write to notadir/Konfiguracja.ini");
        }
        return;
    }
    TempWorkDir dir;
    WriteFile("Konfiguracja.ini", "[Main]\nHC12=0\n");
    ::chmod("Konfiguracja.ini", 0444);
    EXPECT_THROW(IniFile(kConfigFile).writeString("Main", "HC12", "1"), EIniFileException);
    EXPECT_EQ(ReadFile("Konfiguracja.ini"), "[Main]\nHC12=0\n");
    ::chmod("Konfiguracja.ini", 0644);
    ::mkdir("ro", 0555);
    try {
        IniFile("ro/Konfiguracja.ini").writeString("Main", "HC12", "1");
        FAIL() << "write did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_STREQ(e.what(), "Unable to write to ro/Konfiguracja.ini");
    }
    ::chmod("ro", 0755);
}

TEST(IniFile, UnreadableFileIsNeverOverwritten) {
    TempWorkDir dir;
    ::mkdir("Konfiguracja.ini", 0755);  // exists, but cannot be read as a file
    EXPECT_EQ(IniFile(kConfigFile).readString("Main", "HC12", "d"), "d");
    EXPECT_THROW(IniFile(kConfigFile).writeString("Main", "HC12", "1"), EIniFileException);
}
