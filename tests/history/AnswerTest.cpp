// The answers to the log commands: lines per minute of the last hour and
// ten-minute averages of the last twelve hours, in local time.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>
#include <clocale>
#include <iostream>

#include "Support.h"

namespace {

struct At {
    std::int64_t time;
    float value;
};

// One history, one command and the complete text expected back. The kind asked for is "temp" in
// each case, hence the first line of the answers.
struct AnswerCase {
    const char* name;
    const char* command;
    std::vector<At> samples;  // recorded in this order, each as the minute's sample
    // The time the answer is asked for. It sets the end of the span and need not fall on a full
    // minute.
    std::int64_t now;
    const char* expected;
};

// Seconds in a minute; the times here are in seconds.
constexpr std::int64_t kMin = 60;

// kBase is 10:00 on the local clock. At 11:01:05 the hour begins with the minute 10:02, so the
// sample of 10:00 is out and 10:30 stays. At 10:09 the last of the 72 spans is 10:00 and the first
// 22:10, so 22:00 is out. The averages are plain means: 1, 2 and 6 give 3, and 20 and 21 give
// 20.5.
const AnswerCase kAnswers[] = {
    {"HourOneLinePerMinute",
     "log1h",
     {{kBase, 21.5F}, {kBase + kMin, 21.7F}, {kBase + 2 * kMin + 5, -2.5F}},
     kBase + 2 * kMin + 10,
     "log1h temp\n10:00 21.5\n10:01 21.7\n10:02 -2.5"},
    {"HourSkipsMinutesWithoutASample",
     "log1h",
     {{kBase, 1}, {kBase + 30 * kMin, 2}, {kBase + 61 * kMin, 3}},
     kBase + 61 * kMin + 5,
     "log1h temp\n10:30 2\n11:01 3"},
    {"HourIsTheSixtyMinutesUpToNow",
     "log1h",
     {{kBase, 1}, {kBase + 59 * kMin, 2}},
     kBase + 59 * kMin + 59,
     "log1h temp\n10:00 1\n10:59 2"},
    {"HourLeavesOutSamplesAfterNow",
     "log1h",
     {{kBase + 10 * kMin, 5}, {kBase, 1}},
     kBase + 30,
     "log1h temp\n10:00 1"},
    {"HourAcrossMidnight",
     "log1h",
     {{Local(2024, 3, 5, 23, 59), 3}, {Local(2024, 3, 6, 0, 0), 4}},
     Local(2024, 3, 6, 0, 0, 30),
     "log1h temp\n23:59 3\n00:00 4"},
    {"HourValuesInTheGaugeNotation",
     "log1h",
     {{kBase, 1013.25F},
      {kBase + kMin, 123456.7F},
      {kBase + 2 * kMin, 0.00001F},
      {kBase + 3 * kMin, 0.0F},
      {kBase + 4 * kMin, 1234567.0F}},
     kBase + 4 * kMin,
     "log1h temp\n10:00 1013.25\n10:01 123457\n10:02 1e-05\n10:03 0\n10:04 1.23457e+06"},
    {"TwelveHoursAveragePerTenMinutes",
     "log12h",
     {{kBase, 1},
      {kBase + kMin, 2},
      {kBase + 2 * kMin, 6},
      {kBase + 10 * kMin, 20},
      {kBase + 11 * kMin, 21}},
     kBase + 12 * kMin,
     "log12h temp\n10:00 3\n10:10 20.5"},
    {"TwelveHoursAverageKeepsSixDigits",
     "log12h",
     {{kBase, 1},
      {kBase + kMin, 2},
      {kBase + 2 * kMin, 2},
      {kBase + 20 * kMin, -0.5F},
      {kBase + 21 * kMin, 0.5F}},
     kBase + 25 * kMin,
     "log12h temp\n10:00 1.66667\n10:20 0"},
    // Ten-minute spans follow the local clock, also where it is not a whole
    // number of ten minutes away from UTC.
    {"TwelveHoursSpansAlignToTheLocalClock",
     "log12h",
     {{kBase + 5 * kMin, 10}, {kBase + 14 * kMin, 20}},
     kBase + 15 * kMin,
     "log12h temp\n10:00 10\n10:10 20"},
    {"TwelveHoursAreTheSeventyTwoSpansUpToNow",
     "log12h",
     {{kBase - 12 * 60 * kMin, 1}, {kBase - 12 * 60 * kMin + 10 * kMin, 2}, {kBase, 3}},
     kBase + 9 * kMin,
     "log12h temp\n22:10 2\n10:00 3"},
    {"OneSampleGivesOneLine", "log1h", {{kBase, 21.5F}}, kBase + 1, "log1h temp\n10:00 21.5"},
    {"OneSpanGivesOneLine",
     "log12h",
     {{kBase, 1}, {kBase + kMin, 2}},
     kBase + 2 * kMin,
     "log12h temp\n10:00 1.5"},
    // A known kind with nothing in the span: just the first line, and the
    // client asks for two logs.
    {"NoSampleInTheHourGivesTheFirstLineOnly",
     "log1h",
     {{kBase, 21.5F}},
     kBase + 2 * 60 * kMin,
     "log1h temp"},
    {"NoSampleInTwelveHoursGivesTheFirstLineOnly",
     "log12h",
     {{kBase, 21.5F}},
     kBase + 13 * 60 * kMin,
     "log12h temp"},
};

// Holds no state; it only ties the table's cases to the test body below.
class Answer : public ::testing::TestWithParam<AnswerCase> {};

}  // namespace

TEST_P(Answer, LinesFromTheHistory) {
    const AnswerCase& c = GetParam();
    HistoryDir dir;
    // Declared after the directory, so it is destroyed first, while the directory's settings and
    // file are still there.
    auto history = dir.open();
    // The samples go in as the table lists them, also when a later time comes first, and each must
    // be accepted.
    for (const At& s : c.samples) ASSERT_TRUE(history->record(s.time, Temp(s.value)));
    EXPECT_EQ(history->answer(c.command, "temp", c.now), c.expected);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Log, Answer, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerNotAvailable, ForUnknownKindsAndOtherCommands) {
    HistoryDir dir;
    auto history = dir.open();
    // Both kinds share one minute, so "n/a" below cannot come from an empty history.
    ASSERT_TRUE(history->record(kBase, {{"temp", 21.5F}, {"humi", 64.0F}}));
    struct Case {
        const char* command;
        // A kind must match exactly: "TEMP", "temp?" and an empty kind are as unknown as "wind".
        const char* kind;
    } cases[] = {{"log1h", "wind"},  {"log12h", "wind"}, {"log1h", "TEMP"}, {"log1h", ""},
                 {"log1h", "temp?"}, {"log24h", "temp"}, {"state", "temp"}, {"", "temp"}};
    for (const Case& c : cases)
        EXPECT_EQ(history->answer(c.command, c.kind, kBase + 5), "n/a")
            << c.command << " " << c.kind;
    // The counterpart: the same history does answer for a kind it holds, here with a single sample
    // as its own average.
    EXPECT_EQ(history->answer("log12h", "humi", kBase + 5), "log12h humi\n10:00 64");
}

TEST(AnswerNotAvailable, WhenTheHistoryIsDisabled) {
    HistoryDir dir;
    auto history = dir.open();
    ASSERT_TRUE(history->record(kBase, Temp(21.5F)));
    // The open history follows this change at once, without being opened again.
    dir.settings.enabled = false;
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 5), "n/a");
    EXPECT_EQ(history->answer("log12h", "temp", kBase + 5), "n/a");
    // A minute later a sample would be due; disabled, the history asks for none and refuses one
    // that is offered.
    EXPECT_FALSE(history->sampleDue(kBase + 60));
    EXPECT_FALSE(history->ownQueryDue(kBase + 60));
    EXPECT_FALSE(history->record(kBase + 60, Temp(22)));
    dir.settings.enabled = true;
    // The old sample is still there after enabling, and the 22 refused at 10:01 is missing,
    // although 10:01 lies within the hour.
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 65), "log1h temp\n10:00 21.5");
}

TEST(AnswerNotAvailable, ADisabledHistoryMakesNoFile) {
    HistoryDir dir;
    dir.settings.enabled = false;
    auto history = dir.open();
    EXPECT_FALSE(history->record(kBase, Temp(21.5F)));
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 5), "n/a");
    // Neither opening, recording nor answering may create the file while the history is disabled.
    EXPECT_FALSE(QFile::exists(dir.file()));
    // Being disabled is a setting and not a failure, so there is nothing to tell the user.
    EXPECT_FALSE(history->takeMessage());
}

// A locale with a decimal comma in the C library and in Qt does not change
// the numbers of a log line.
TEST(AnswerFormat, ValuesUseADecimalPointInAnyLocale) {
    // Copied into a string because a later setlocale() call may overwrite the text the pointer
    // refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Either locale will do. With neither installed the C library's part goes unchecked, which the
    // note at the end reports, and Qt's part still runs.
    const bool polish = std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") != nullptr ||
                        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // A default-constructed QLocale takes the current default, so this keeps it for the way back.
    const QLocale qtBefore;
    QLocale::setDefault(QLocale(QLocale::Polish));
    HistoryDir dir;
    auto history = dir.open();
    ASSERT_TRUE(history->record(kBase, Temp(21.5F)));
    ASSERT_TRUE(history->record(kBase + 60, Temp(-2.25F)));
    // Both minutes fall in the span of 10:00: (21.5 - 2.25) / 2 = 9.625, written with a point.
    EXPECT_EQ(history->answer("log12h", "temp", kBase + 61), "log12h temp\n10:00 9.625");
    EXPECT_EQ(FormatLogValue(1013.25), "1013.25");
    // Both locales belong to the whole process and would carry over into the tests that follow.
    std::setlocale(LC_NUMERIC, before.c_str());
    QLocale::setDefault(qtBefore);
    if (!polish) std::cout << "note: no C locale with a decimal comma installed\n";
}
