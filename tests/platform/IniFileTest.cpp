// INI access: private-profile semantics of reads and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "IniFile.h"
#include "TempWorkDir.h"

namespace {

// The stream is a temporary that ends with the statement; its destructor flushes and closes the
// file, so a read on the next line finds the whole text.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// needs a non-empty text to prove that the file is there.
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
    // The value is read as a number and anything but zero is true: 0x10 is hexadecimal 16 and
    // gives true, 0X0 gives false and -3 gives true. A text such as abc is no number and leaves
    // the default.
    const Case cases[] = {
        {"[Main]\nHC12=1\n", true}, {"[Main]\nHC12=0\n", false},   {"[Main]\nOther=1\n", false},
        {nullptr, false},           {"[Main]\nHC12=abc\n", false}, {"[Main]\nHC12=0x10\n", true},
        {"[main]\nhc12=1\n", true}, {"[Main]\nHC12=0X0\n", false}, {"[Main]\nHC12=-3\n", true},
        {"[Main]\nHC12=\n", false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh directory, so the case without a file cannot find the one the
        // previous case wrote.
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
    // The file is read directly here, because readBool ignores case and could not tell HC12 from
    // hc12.
    const std::string text = ReadFile("Konfiguracja.ini");
    EXPECT_EQ(text.find("hc12"), std::string::npos) << "the key keeps its stored spelling";
}

TEST(IniFile, ReadsSeeChangesMadeByHand) {
    TempWorkDir dir;
    IniFile ini(kConfigFile);
    // There is no file yet, so the default comes back. The same object must then find the value
    // written below, so it may not hold on to what its first read saw.
    EXPECT_EQ(ini.readString("Main", "PathToDataMaps", "maps/"), "maps/");
    WriteFile("Konfiguracja.ini", "[Main]\nPathToDataMaps=/srv/mapy\n");
    EXPECT_EQ(ini.readString("Main", "PathToDataMaps", "maps/"), "/srv/mapy");
}

TEST(IniFile, UsesTheCurrentDirectory) {
    TempWorkDir first;
    IniFile(kConfigFile).writeString("Main", "HC12", "1");
    {
        // While this object lives, its directory is the current one. It has no INI file yet, so
        // the 1 written in the first directory must not show through.
        TempWorkDir second;
        EXPECT_FALSE(IniFile(kConfigFile).readBool("Main", "HC12", false));
        IniFile(kConfigFile).writeString("Main", "HC12", "0");
        // The full path proves that the file was made in the second directory and not in the
        // first.
        EXPECT_NE(ReadFile(second.file("Konfiguracja.ini")).find("HC12"), std::string::npos);
    }
    // With the inner object gone the first directory is current again, and its value is still 1,
    // untouched by the 0 written in the other one.
    EXPECT_TRUE(IniFile(kConfigFile).readBool("Main", "HC12", false));
}

TEST(IniFile, ReadOnlyFileOrDirectoryRaisesTheWriteError) {
    if (::geteuid() == 0) {
        // root ignores permission bits; a file inside a directory that is a
        // regular file can never be written, for anyone.
        TempWorkDir dir;
        WriteFile("notadir", "x");
        IniFile ini("notadir/Konfiguracja.ini");
        // The exception is caught by hand instead of with EXPECT_THROW, because its text is
        // checked too.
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
    // The directory is still writable here, so putting a new file in place of the old one would
    // succeed. The write has to be refused because of the mode of the file itself.
    EXPECT_THROW(IniFile(kConfigFile).writeString("Main", "HC12", "1"), EIniFileException);
    EXPECT_EQ(ReadFile("Konfiguracja.ini"), "[Main]\nHC12=0\n");
    ::chmod("Konfiguracja.ini", 0644);
    ::mkdir("ro", 0555);
    try {
        // The opposite case: no file exists, and the directory has no write permission, so none
        // can be created in it.
        IniFile("ro/Konfiguracja.ini").writeString("Main", "HC12", "1");
        FAIL() << "write did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_STREQ(e.what(), "Unable to write to ro/Konfiguracja.ini");
    }
    ::chmod("ro", 0755);
}

// A refused write says why in the system's words, also to root: a profile
// that is a directory, and a temporary file that cannot be made beside it
// (which stays as it was).
TEST(IniFile, ARefusedWriteSaysWhy) {
    struct Case {
        const char* made;  // a directory made first
        const char* reason;
    };
    // The first case puts a directory where the profile belongs, the second where the temporary
    // file is made. what() is the same for both, and only reason() tells them apart.
    const Case cases[] = {
        {"Konfiguracja.ini", "not a regular file"},
        {"Konfiguracja.ini.tmp", "./Konfiguracja.ini.tmp: Is a directory"},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        ASSERT_EQ(::mkdir(c.made, 0755), 0);
        try {
            IniFile(kConfigFile).writeString("Main", "HC12", "1");
            // ADD_FAILURE does not leave the function as FAIL would, so the checks below and the
            // remaining case still run.
            ADD_FAILURE() << c.made << ": write did not fail";
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), "Unable to write to ./Konfiguracja.ini") << c.made;
            EXPECT_EQ(e.reason(), c.reason) << c.made;
        }
        // The directory in the way must still be there: a refused write may not clear it away.
        struct stat st {};
        EXPECT_EQ(::stat(c.made, &st), 0) << c.made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.made;
    }
}

TEST(IniFile, UnreadableFileIsNeverOverwritten) {
    TempWorkDir dir;
    ::mkdir("Konfiguracja.ini", 0755);  // exists, but cannot be read as a file
    // A read answers with the default and does not throw. The write must throw instead, since a
    // writer that took the unreadable file for an empty one would replace it.
    EXPECT_EQ(IniFile(kConfigFile).readString("Main", "HC12", "d"), "d");
    EXPECT_THROW(IniFile(kConfigFile).writeString("Main", "HC12", "1"), EIniFileException);
}

TEST(IniFile, IntegersOutsideWhatTheKeyHoldsGiveTheDefault) {
    const struct {
        const char* stored;
        // Both bounds are part of the range: 65535 passes for 1 to 65535, while 65536 and 0 give
        // the default. Values are not clamped to the nearest bound.
        long min, max;
        // The lowest long has a magnitude one above the highest, so -0x8000000000000000 is
        // accepted although the same digits without the sign would overflow. The default -7 lies
        // outside 1 to 65535 and is still returned, so it is not held to the range.
        long expected;  // with the default -7
    } cases[] = {
        {"-9223372036854775808", LONG_MIN, LONG_MAX, LONG_MIN},
        {"9223372036854775807", LONG_MIN, LONG_MAX, LONG_MAX},
        {"-9223372036854775809", LONG_MIN, LONG_MAX, -7},
        {"9223372036854775808", LONG_MIN, LONG_MAX, -7},
        {"0x7FFFFFFFFFFFFFFF", LONG_MIN, LONG_MAX, LONG_MAX},
        {"-0x8000000000000000", LONG_MIN, LONG_MAX, LONG_MIN},
        {"0x10000000000000000", LONG_MIN, LONG_MAX, -7},
        {"99999999999999999999999", LONG_MIN, LONG_MAX, -7},
        {"65535", 1, 65535, 65535},
        {"65536", 1, 65535, -7},
        {"0", 1, 65535, -7},
        {"-9223372036854775808", 1, 65535, -7},
        {"--1", LONG_MIN, LONG_MAX, -7},
        {"- 1", LONG_MIN, LONG_MAX, -7},
        {"0x", LONG_MIN, LONG_MAX, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempWorkDir dir;
        WriteFile("Konfiguracja.ini", std::string("[Account]\nPort=") + c.stored + "\n");
        EXPECT_EQ(IniFile(kConfigFile).readInteger("Account", "Port", -7, c.min, c.max),
                  c.expected);
    }
    // A boolean of an extreme value is still a number, and not zero.
    TempWorkDir dir;
    WriteFile("Konfiguracja.ini", "[Main]\nHC12=-9223372036854775808\n");
    EXPECT_TRUE(IniFile(kConfigFile).readBool("Main", "HC12", false));
}

TEST(IniFile, ASaveKeepsEveryByteItDoesNotOwn) {
    // The length is given because a string made from the literal alone would stop at the NUL and
    // be empty.
    const std::string nul("\0", 1);
    const struct {
        const char* name;
        // The last case puts 14 bytes of section and key before kMaxIniFile semicolons, so the
        // file is 14 bytes over the limit.
        std::string before;
        // Matched without regard to case, so MAIN finds [Main]. If a name occurs twice the first
        // section counts: HC12 stands only in the second [Main], and the write adds a new line to
        // the first.
        const char* section;
        const char* key;
        // May contain line breaks. The value "mapy/\n[Account]\nUser=x" is cut at the first one
        // and stored as mapy/, so it cannot bring in a section.
        const char* value;
        std::string after;  // "" when the write must be refused and the file kept
    } cases[] = {
        {"NUL byte and an unknown section",
         "[Main]\nHC12=0\nJunk=a" + nul + "b\n[Obcy]\nklucz = wartosc ; uwaga\n", "Main", "HC12",
         "1", "[Main]\nHC12=1\nJunk=a" + nul + "b\n[Obcy]\nklucz = wartosc ; uwaga\n"},
        {"a rewritten line is written whole, without blanks around =",
         "; komentarz\r\n[Main]\r\n  hc12  =  0   \r\nPathToDataMaps = maps/\r\n", "MAIN", "HC12",
         "1", "; komentarz\r\n[Main]\r\nhc12=1\r\nPathToDataMaps = maps/\r\n"},
        {"a new key goes to the end of its section", "[Main]\nHC12=1\n\n[Chart]\nurl=http://x/\n",
         "Main", "PathToDataMaps", "mapy/",
         "[Main]\nHC12=1\nPathToDataMaps=mapy/\n\n[Chart]\nurl=http://x/\n"},
        {"a new section after a last line without its end", "[Chart]\nurl=http://x/", "Main",
         "HC12", "0", "[Chart]\nurl=http://x/\n[Main]\nHC12=0\n"},
        {"a value cannot make lines of its own", "[Main]\n", "Main", "PathToDataMaps",
         "mapy/\n[Account]\nUser=x", "[Main]\nPathToDataMaps=mapy/\n"},
        {"only the first section of a name is written", "[Main]\nA=1\n[Main]\nHC12=0\n", "Main",
         "HC12", "1", "[Main]\nA=1\nHC12=1\n[Main]\nHC12=0\n"},
        {"a file over 1 MiB is not rewritten", "[Main]\nHC12=0\n" + std::string(kMaxIniFile, ';'),
         "Main", "HC12", "1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        WriteFile("Konfiguracja.ini", c.before);
        IniFile ini(kConfigFile);
        // An empty expectation marks the case that must be refused. It ends with continue, because
        // the checks after this block are for writes that succeed.
        if (c.after.empty()) {
            try {
                ini.writeString(c.section, c.key, c.value);
                ADD_FAILURE() << "write did not fail";
            } catch (const EIniFileException& e) {
                EXPECT_STREQ(e.what(), "Unable to write to ./Konfiguracja.ini");
            }
            // After a refusal the file must match byte for byte, so nothing was cut off or partly
            // written.
            EXPECT_EQ(ReadFile("Konfiguracja.ini"), c.before);
            EXPECT_EQ(ini.readString("Main", "HC12", "d"), "d") << "too large to read as well";
            continue;
        }
        ini.writeString(c.section, c.key, c.value);
        // The whole file is compared, line ends included: the \r\n case must keep \r\n on the
        // rewritten line as well.
        EXPECT_EQ(ReadFile("Konfiguracja.ini"), c.after);
        // Blanks around the equals sign are dropped on reading, but a semicolon inside a value
        // does not start a comment: "klucz = wartosc ; uwaga" reads as "wartosc ; uwaga". Cases
        // without the section give the default.
        EXPECT_EQ(ini.readString("Obcy", "klucz", "-"),
                  c.before.find("[Obcy]") != std::string::npos ? "wartosc ; uwaga" : "-");
    }
}
