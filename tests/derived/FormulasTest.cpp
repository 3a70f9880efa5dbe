// The formulas against reference values, each with its tolerance: dew
// points of the published Magnus–Sonntag tables, apparent temperatures
// worked by hand from the Bureau of Meteorology's formula, sea-level
// pressures of the reduction, and the tendency's words at and around the
// ±0.1 hPa band.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Formulas.h"

namespace {

using derived::ApparentTemperature;
using derived::DewPoint;
using derived::SeaLevelPressure;
using derived::TendencyWord;

enum class Formula { Dew, Feels, Slp };

struct Case {
    Formula formula;
    double a, b, c;  // dew: T, RH; feels: T, RH, wind; slp: p, T, altitude
    double expected;
    double tolerance;
};

constexpr Case kCases[] = {
    {Formula::Dew, 20, 50, 0, 9.26, 0.01},           {Formula::Dew, 30, 80, 0, 26.17, 0.01},
    {Formula::Dew, 25, 30, 0, 6.21, 0.01},           {Formula::Dew, 0, 100, 0, 0.0, 0.001},
    {Formula::Dew, -10, 60, 0, -16.31, 0.01},        {Formula::Feels, 20, 50, 0, 19.85, 0.01},
    {Formula::Feels, 30, 70, 2, 34.37, 0.01},        {Formula::Feels, 0, 80, 5, -5.89, 0.01},
    {Formula::Feels, 35, 40, 1, 37.69, 0.01},        {Formula::Slp, 1000, 15, 100, 1011.916, 0.1},
    {Formula::Slp, 950, 5, 540, 1014.738, 0.1},      {Formula::Slp, 850, 20, 1500, 1009.526, 0.1},
    {Formula::Slp, 1013.25, -10, 0, 1013.25, 0.001},
};

std::optional<double> Compute(const Case& c) {
    switch (c.formula) {
        case Formula::Dew:
            return DewPoint(c.a, c.b);
        case Formula::Feels:
            return ApparentTemperature(c.a, c.b, c.c);
        case Formula::Slp:
            return SeaLevelPressure(c.a, c.b, c.c);
    }
    return std::nullopt;
}

}  // namespace

TEST(Formulas, MatchTheReferenceValuesWithinTheirTolerance) {
    for (const Case& c : kCases) {
        const std::optional<double> got = Compute(c);
        ASSERT_TRUE(got) << static_cast<int>(c.formula) << " " << c.a << " " << c.b;
        EXPECT_NEAR(*got, c.expected, c.tolerance)
            << static_cast<int>(c.formula) << " " << c.a << " " << c.b << " " << c.c;
    }
}

TEST(Formulas, GiveNoValueOutsideTheirRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(DewPoint(20, 0));
    EXPECT_FALSE(DewPoint(20, 101));
    EXPECT_FALSE(DewPoint(-50, 50));
    EXPECT_FALSE(DewPoint(nan, 50));
    EXPECT_FALSE(ApparentTemperature(20, -1));
    EXPECT_FALSE(ApparentTemperature(20, 50, -2));
    EXPECT_FALSE(SeaLevelPressure(0, 15, 100));
    EXPECT_FALSE(SeaLevelPressure(1000, 15, nan));
}

TEST(Formulas, TheTendencyIsSteadyWithinATenthOfAHectopascal) {
    const struct {
        double change;
        const char* word;
    } cases[] = {
        {0.0, "stałe"},
        {0.1, "stałe"},
        {-0.1, "stałe"},
        {0.15, "rośnie"},
        {2.5, "rośnie"},
        {-0.15, "spada"},
        {-3.0, "spada"},
        // Two readings with one decimal a tenth apart.
        {1013.1 - 1013.0, "stałe"},
        {1012.9 - 1013.0, "stałe"},
    };
    for (const auto& c : cases) EXPECT_EQ(TendencyWord(c.change), c.word) << c.change;
}
