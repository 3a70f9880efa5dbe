// The one way a reading's value is written for the feeds (the web page's
// JSON and HTML, MQTT's states and Home Assistant's precision): with the
// decimals its data-map entry's divisor gives. The window's gauges keep
// their own six significant digits (display/gui/GaugePaint.h).
#pragma once

#include <string>

// The decimals a divisor gives: 1 none, 10 one, 100 two, 1000 three; a
// divisor between two powers of ten takes the larger (2 gives one). Its sign
// does not count; 0 and anything not finite give none; at most six.
int DecimalsOf(float divisor);

// `value` with exactly `decimals` decimals, a point between ("4.0",
// "-12.35", "1013"): never "-0", never an exponent, however large or small.
// Not-finite values give "".
std::string ValueText(double value, int decimals);

// The same value as a JSON number or an MQTT state: ValueText without the
// trailing zeros of its fraction ("4", "-12.35", "0.5"); "" where ValueText
// gives "".
std::string ValueNumber(double value, int decimals);
