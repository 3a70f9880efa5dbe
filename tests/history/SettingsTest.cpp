// Section History of the settings file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "HistoryIni.h"

// Every case overwrites the same file, so the order of the rows does not matter. KeepDays that is
// no number, zero or negative gives 30 again, as if the key were absent, while a number that is
// too large is capped: 0 and -3 read as 30, 99999999 as kMaxKeepDays. Enabled=yes leaves the
// default true.
TEST(HistorySettings, ReadFromTheIniFile) {
    struct Case {
        const char* text;
        bool enabled;
        int keepDays;
    } cases[] = {
        {"", true, 30},
        {"[Main]\nEnabled=0\nKeepDays=5\n", true, 30},
        {"[History]\nEnabled=0\n", false, 30},
        {"[history]\nenabled=1\nkeepdays=7\n", true, 7},
        {"[History]\nKeepDays=abc\n", true, 30},
        {"[History]\nKeepDays=0\n", true, 30},
        {"[History]\nKeepDays=-3\n", true, 30},
        {"[History]\nKeepDays=1\n", true, 1},
        {"[History]\nKeepDays=99999999\n", true, kMaxKeepDays},
        {"[History]\nEnabled=yes\n", true, 30},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("Konfiguracja.ini").toStdString();
    for (const Case& c : cases) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before IniFile opens it.
        std::ofstream(path, std::ios::trunc) << c.text;
        const HistorySettings s = ReadHistorySettings(IniFile(path));
        EXPECT_EQ(s.enabled, c.enabled) << c.text;
        EXPECT_EQ(s.keepDays, c.keepDays) << c.text;
    }
}

// Here 0 is both the default and what a negative or unreadable value gives; 99999 is capped at
// kMaxArchiveYears.
TEST(HistorySettings, ArchiveYearsFromTheIniFile) {
    struct Case {
        const char* text;
        int years;
    } cases[] = {
        {"", 0},
        {"[History]\nArchiveYears=5\n", 5},
        {"[History]\nArchiveYears=-1\n", 0},
        {"[History]\nArchiveYears=x\n", 0},
        {"[History]\nArchiveYears=99999\n", kMaxArchiveYears},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("Konfiguracja.ini").toStdString();
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::trunc) << c.text;
        EXPECT_EQ(ReadHistorySettings(IniFile(path)).archiveYears, c.years) << c.text;
    }
}

TEST(HistorySettings, AMissingFileGivesTheDefaults) {
    QTemporaryDir dir;
    const HistorySettings s =
        ReadHistorySettings(IniFile(dir.filePath("Konfiguracja.ini").toStdString()));
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.keepDays, 30);
}
