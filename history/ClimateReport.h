// The monthly and yearly climate summaries: plain text in the layout of the
// classic monthly climatological summary, a line per day (or month) and the
// totals and extremes after it, Polish headings, metric units, made from
// the daily rows of the temperature (`temp`), the rain counter (`rain`) and
// the wind speed (`wind`).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "StationHistory.h"

// Heating and cooling degree days count from this daily mean (°C).
inline constexpr double kDegreeDayBase = 18.3;

// The daily rows a report is made from, each in order of days.
struct ReportDays {
    std::vector<DayRow> temp;
    std::vector<DayRow> rain;
    std::vector<DayRow> wind;
};

std::string MonthReport(int year, int month, const ReportDays& days);
std::string YearReport(int year, const ReportDays& days);

// The same read from `history`; none when it cannot be read.
std::optional<std::string> MonthReport(StationHistory& history, int year, int month);
std::optional<std::string> YearReport(StationHistory& history, int year);
