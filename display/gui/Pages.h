// Building a tab page's group boxes and gauges from its page map.
#pragma once

#include <functional>
#include <string>

#include "DataMap.h"
#include "Monitor.h"

class QGroupBox;
class QWidget;

// Called when a chart button is clicked, with its gauge and the button's
// chart command (its control name, e.g. "log1h").
using ChartClick = std::function<void(Gauge& gauge, const std::string& command)>;

// Box size and the steps between boxes of one page.
inline constexpr int kBoxWidth = 200;
inline constexpr int kBoxHeight = 120;
inline constexpr int kColumnStep = 202;
inline constexpr int kRowStep = 124;

// The decimal digits of `text` in their order ("log12h" gives "12").
std::string DigitsOf(const std::string& text);
// Tooltip of a chart button: "Wykres <digits> godz.".
std::string ChartHint(const std::string& command);

// Builds the widgets of one gauge inside its group box; a gauge that
// already has its panel keeps its widgets.
void BuildGauge(Gauge& gauge, QGroupBox* groupBox, const Data& entry, const ChartClick& onChart);

// Lays out the group boxes of `entries`, page `pageIndex` read from the
// file at `path` (its name makes the boxes' names), on `page` (their
// widgets into `monitors`), centred in the page's current size.
void BuildPage(const DataMap& entries, Monitors& monitors, unsigned pageIndex, QWidget* page,
               const std::string& path, const ChartClick& onChart);
