// The table of values and divisors every feed writes alike: the value
// text's decimals come from the divisor, -0 and values that round to zero
// show no sign, large and small values show no exponent. The display's own
// test checks the formatter with it; the web and MQTT tests check what
// their outputs carry.
#pragma once

struct ValueCase {
    float value;
    float divisor;       // of the data-map entry
    int decimals;        // what the divisor gives
    const char* text;    // JSON's "text", the page's card
    const char* number;  // JSON's "value", the MQTT state
};

inline constexpr ValueCase kValueCases[] = {
    {4.0f, 10, 1, "4.0", "4"},
    {21.5f, 10, 1, "21.5", "21.5"},
    {64.0f, 10, 1, "64.0", "64"},
    {-12.3f, 10, 1, "-12.3", "-12.3"},
    {1013.0f, 1, 0, "1013", "1013"},
    {1013.25f, 100, 2, "1013.25", "1013.25"},
    {0.5f, 2, 1, "0.5", "0.5"},
    {3.0f, 1000, 3, "3.000", "3"},
    {-0.0f, 10, 1, "0.0", "0"},
    {-0.04f, 10, 1, "0.0", "0"},
    {-0.4f, 1, 0, "0", "0"},
    {0.00001f, 100, 2, "0.00", "0"},
    {4000000000.0f, 10, 1, "4000000000.0", "4000000000"},
    {-1234567.0f, 10, 1, "-1234567.0", "-1234567"},
    {7.0f, 0.1f, 0, "7", "7"},
    {9.0f, -10, 1, "9.0", "9"},
};
