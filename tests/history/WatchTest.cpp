// The history's settings read once and again when the settings file is
// saved, whether written in place or renamed over.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "HistoryIni.h"
#include "HistorySettingsWatch.h"
#include "IniFile.h"
#include "StationHistory.h"
#include "WaitUntil.h"

namespace {

void Save(const std::string& path, const std::string& text, bool rename) {
    if (!rename) {
        std::ofstream(path, std::ios::trunc) << text;
        return;
    }
    const std::string temp = path + ".tmp";
    std::ofstream(temp, std::ios::trunc) << text;
    ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
}

}  // namespace

TEST(HistorySettingsWatch, ReadOnceAndAgainWhenTheFileIsSaved) {
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "renamed over" : "written in place");
        QTemporaryDir dir;
        const std::string path = dir.filePath("Konfiguracja.ini").toStdString();
        Save(path, "[History]\nKeepDays=7\n", false);
        int reads = 0;
        HistorySettingsWatch watch(path, [&](const std::string& p) {
            ++reads;
            return ReadHistorySettings(IniFile(p));
        });
        QSignalSpy changed(&watch, &HistorySettingsWatch::changed);
        EXPECT_EQ(watch.current().keepDays, 7);

        // The history asks at every state exchange and web request.
        StationHistory history(dir.path(), [&] { return watch.current(); });
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(history.sampleDue(1700000000 + i));
            std::vector<HistoryPoint> points;
            history.series("temp", 0, 1, 60, points);
        }
        EXPECT_EQ(reads, 1);

        for (const auto& [text, enabled, keepDays] :
             {std::tuple{"[History]\nEnabled=0\nKeepDays=9\n", false, 9},
              std::tuple{"[History]\nKeepDays=11\n", true, 11}}) {
            Save(path, text, rename);
            // A save in place may be seen half written first: the last
            // reading counts.
            ASSERT_TRUE(WaitUntil([&] {
                return watch.current().enabled == enabled && watch.current().keepDays == keepDays;
            })) << text;
            EXPECT_GE(changed.count(), 1) << text;
            EXPECT_EQ(history.sampleDue(1700000000), enabled) << text;
            changed.clear();
        }
    }
}
