// When a watched serving copy counts as lost and as back, over a table of
// moments: answers, quiet, presence and the watch started again.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "QuietStation.h"
#include "StationWatcher.h"

namespace {

using watcher::Moment;
using watcher::QuietStation;
using Change = QuietStation::Change;

enum class Ev { Start, Answer, Check, Gone, Available };

// Start, Gone and Available return nothing to compare, so their steps keep the default None; an
// Answer or Check step that leaves it out asserts that no change is reported.
struct Step {
    double seconds;  // since the test's zero
    Ev ev;
    Change expect = Change::None;
    // Read only when expect is Lost, so the -1 of other steps never reaches At().
    double sinceSeconds = -1;  // for Lost: the quiet's start it names
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

constexpr std::int64_t kWallZero = 1'800'000'000;

// Both readings advance together, but the wall part drops fractions: At(246.9) has the wall time
// kWallZero + 246.
Moment At(double seconds) {
    return Moment{std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)),
                  kWallZero + static_cast<std::int64_t>(seconds)};
}

// Moments within a case must ascend. Checks just before the limit pin the boundary: after the
// answer at 127 the loss falls at 127 + 120 = 247, so 246.9 still gives None.
const std::vector<Case> kCases = {
    {"AnswersKeepItAlive",
     {{0, Ev::Start},
      {8, Ev::Answer},
      {120, Ev::Check},
      {127, Ev::Answer},
      {246.9, Ev::Check},
      {247, Ev::Check, Change::Lost, 127}}},
    {"QuietFromTheStartIsLostOnce",
     {{0, Ev::Start},
      {119.9, Ev::Check},
      {120, Ev::Check, Change::Lost, 0},
      {500, Ev::Check},
      {900, Ev::Check}}},
    {"BackOnceAtTheFirstAnswer",
     {{0, Ev::Start},
      {10, Ev::Answer},
      {129, Ev::Check},
      {130, Ev::Check, Change::Lost, 10},
      {200, Ev::Answer, Change::Back},
      {208, Ev::Answer},
      {327, Ev::Check},
      {328, Ev::Check, Change::Lost, 208}}},
    {"SigningInAgainCountsQuietAfresh",
     {{0, Ev::Start}, {100, Ev::Start}, {200, Ev::Check}, {220, Ev::Check, Change::Lost, 100}}},
    {"SigningInAgainKeepsALoss",
     {{0, Ev::Start},
      {120, Ev::Check, Change::Lost, 0},
      {300, Ev::Start},
      {500, Ev::Check},
      {510, Ev::Answer, Change::Back}}},
    {"GonePresenceIsNotAnAnswer",
     {{0, Ev::Start},
      {5, Ev::Answer},
      {6, Ev::Gone},
      {124, Ev::Check},
      {125, Ev::Check, Change::Lost, 5},
      {300, Ev::Available},
      {301, Ev::Check},
      {302, Ev::Answer, Change::Back}}},
};

class QuietStationTable : public testing::TestWithParam<Case> {};

TEST_P(QuietStationTable, SaysLostAndBackAtTheirMoments) {
    // A new object for each case, so no loss carries over. The table's moments are worked out for
    // this 120 s limit and must change with it.
    QuietStation quiet(std::chrono::seconds(120));
    for (const Step& s : GetParam().steps) {
        Change got = Change::None;
        switch (s.ev) {
            case Ev::Start:
                quiet.start(At(s.seconds));
                break;
            case Ev::Answer:
                got = quiet.answered(At(s.seconds));
                break;
            case Ev::Check:
                got = quiet.check(At(s.seconds));
                break;
            case Ev::Gone:
                quiet.presence(false);
                break;
            case Ev::Available:
                quiet.presence(true);
                break;
        }
        EXPECT_EQ(got, s.expect) << "at " << s.seconds << " s";
        // Each Lost step sits exactly 120 s after its sinceSeconds, so no time may be left at that
        // moment.
        if (s.expect == Change::Lost) {
            EXPECT_EQ(quiet.quietSinceWall(), At(s.sinceSeconds).wallSeconds)
                << "at " << s.seconds << " s";
            EXPECT_EQ(quiet.untilLost(At(s.seconds)).count(), 0);
        }
        if (got == Change::Back) {
            EXPECT_FALSE(quiet.lost());
        }
    }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, QuietStationTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(QuietStation, AsksOnlyWhileItsPresenceIsNotGone) {
    QuietStation quiet(std::chrono::seconds(120));
    quiet.start(At(0));
    EXPECT_TRUE(quiet.shouldAsk());
    quiet.presence(false);
    EXPECT_FALSE(quiet.shouldAsk());
    // Being gone does not pause the countdown: 20 s after the start, 120 - 20 = 100 s remain.
    EXPECT_EQ(quiet.untilLost(At(20)).count(), 100'000);
    // An answer that comes all the same (a late one) means it is there.
    EXPECT_EQ(quiet.answered(At(21)), Change::None);
    // The answer alone turns asking on again, with no presence(true) before it.
    EXPECT_TRUE(quiet.shouldAsk());
}

TEST(QuietStation, LinesNameTheStationAndTheLocalTime) {
    // kWallZero is a multiple of 60, so this moment is 59 s into its minute; a line that rounded
    // up instead of dropping the seconds would fail.
    const std::int64_t since = kWallZero + 3 * 3600 + 12 * 60 + 59;
    const std::time_t t = static_cast<std::time_t>(since);
    std::tm local{};
    // The expected hour comes from the machine's own time zone, so the test holds wherever it
    // runs.
    localtime_r(&t, &local);
    char hhmm[8];
    std::strftime(hhmm, sizeof hhmm, "%H:%M", &local);
    EXPECT_EQ(watcher::LostLine("tarvel@example.org", since),
              std::string("Stacja tarvel@example.org nie odpowiada od ") + hhmm);
    EXPECT_EQ(watcher::BackLine("tarvel@example.org"), "Stacja tarvel@example.org znów działa");
}

}  // namespace
