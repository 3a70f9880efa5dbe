// Painting the readings table on the gauges: the value in the gauges' own
// six significant digits, its unit, sub-title and trend picture.
#pragma once

#include <cstdint>
#include <string>

#include "Monitor.h"
#include "Readings.h"

// A value as the gauges show it: 6 significant digits in the general
// notation, padded with spaces in front to at least 5 characters.
std::string FormatValue(float value);

// Shows a value and its trend code (0 to 3) on a gauge.
void ShowValue(Gauge& gauge, float value, unsigned trend, bool xmppMode);

// Whitens the gauge's panel; in XMPP mode also shows its trend picture and
// chart buttons.
void ShowGaugeActive(Gauge& gauge, bool xmppMode);

// Paints one reading: its value, or an emptied gauge for no value.
void PaintReading(Gauge& gauge, const Reading& reading, bool xmppMode);

// Paints the gauges of the pages' entries whose reading in `now` differs
// from `shown` (what the screen holds), then records them in `shown`.
// Unchanged gauges are not touched. `xmppMode` is the client role's mode
// flag: only then do a shown value's trend picture and chart buttons
// become visible.
void PaintReadings(const PageMaps& pages, Monitors& monitors, const Readings& now, Readings& shown,
                   bool xmppMode);
