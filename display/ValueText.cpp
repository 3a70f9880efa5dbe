/*
 * Derives a decimal count from a divisor and writes values in fixed notation with it; ValueNumber
 * trims ValueText's result, so both round alike.
 */
#include "ValueText.h"

#include <charconv>
#include <cmath>

int DecimalsOf(float divisor) {
    const double d = std::fabs(static_cast<double>(divisor));
    if (!std::isfinite(d) || d <= 1) return 0;
    int decimals = 0;
    // Powers of ten compared, not logarithms, so 10 and 100 land exactly.
    for (double step = 1; decimals < 6 && step < d * (1 - 1e-9); step *= 10) ++decimals;
    return decimals;
}

std::string ValueText(double value, int decimals) {
    if (!std::isfinite(value)) return {};
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    // The largest double has 309 integer digits; sign, point and six decimals make 317 characters.
    char text[400];
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return {};
    std::string out(text, r.ptr);
    // A value that rounds to zero is written without its sign.
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string ValueNumber(double value, int decimals) {
    std::string text = ValueText(value, decimals);
    // Without a point the zeros count: "1010" must not become "101". Empty text also leaves here,
    // before back() is called on it.
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}
