// The feeds' value text: decimals by divisor, no "-0", no exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ValueCases.h"
#include "ValueText.h"

TEST(ValueText, DecimalsFollowTheDivisor) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecimalsOf(c.divisor), c.decimals);
        EXPECT_EQ(ValueText(c.value, DecimalsOf(c.divisor)), c.text);
        EXPECT_EQ(ValueNumber(c.value, DecimalsOf(c.divisor)), c.number);
    }
}

TEST(ValueText, NoTextForWhatIsNoNumber) {
    for (const double v : {std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(ValueText(v, 1), "");
        EXPECT_EQ(ValueNumber(v, 1), "");
    }
    EXPECT_EQ(DecimalsOf(0), 0);
    EXPECT_EQ(DecimalsOf(std::numeric_limits<float>::infinity()), 0);
    // The largest float is written out whole, without an exponent.
    const std::string max = ValueText(std::numeric_limits<float>::max(), 6);
    EXPECT_EQ(max.find('e'), std::string::npos);
    EXPECT_EQ(max.size(), 39u + 1u + 6u);
}
