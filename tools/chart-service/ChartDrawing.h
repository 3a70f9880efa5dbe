// The chart image: a line chart of the samples, times along the bottom,
// values up the side with round ticks, and a Polish title of the kind.
#pragma once

#include <QByteArray>
#include <QImage>

#include "ChartRequest.h"

namespace chartservice {

inline constexpr int kChartWidth = 912;
inline constexpr int kChartHeight = 306;

// Needs a QGuiApplication for its fonts.
QImage DrawChart(const ChartSpec& chart);
// The chart as JPEG bytes.
QByteArray ChartJpeg(const ChartSpec& chart);

}  // namespace chartservice
