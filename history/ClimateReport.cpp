/*
 * Writes monthly and yearly climate summaries as fixed-width text tables. The overloads taking a
 * StationHistory read the temperature, rain and wind days and pass them to the overloads that
 * format. Those index the rows by day number, walk the calendar and add each day to two Totals,
 * one for the current line and one for the whole span. Line prints a table row from a Totals,
 * Summary the closing figures. A day is numbered year * 10000 + month * 100 + day, so 15 July 2024
 * is 20240715.
 */
#include "ClimateReport.h"

#include <QDate>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

namespace {

const char* const kMonths[] = {"styczeń",  "luty",        "marzec",   "kwiecień",
                               "maj",      "czerwiec",    "lipiec",   "sierpień",
                               "wrzesień", "październik", "listopad", "grudzień"};
const char* const kShortMonths[] = {"sty", "lut", "mar", "kwi", "maj", "cze",
                                    "lip", "sie", "wrz", "paź", "lis", "gru"};
const char kDash[] = "---";

// Right-aligned in `width` characters (not bytes: the headings are UTF-8).
std::string Pad(const std::string& text, std::size_t width) {
    std::size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a character: "ŚREDNIA" has 8 bytes but counts 7, so
    // width 9 adds two blanks. Text wider than the column is kept whole.
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    return std::string(chars < width ? width - chars : 0, ' ') + text;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    // No "-0.0".
    return std::string(text) == "-0.0" ? "0.0" : text;
}

// Hour and minute in the process's local time zone.
std::string Clock(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return text;
}

// The map points into `rows`, which must outlive it and not be resized meanwhile. If a day occurs
// twice, the later row wins.
std::map<int, const DayRow*> ByDay(const std::vector<DayRow>& rows) {
    std::map<int, const DayRow*> out;
    for (const DayRow& d : rows) out[d.day] = &d;
    return out;
}

// The figures of a span of days (a month of a yearly report, or the whole
// report), summed up day by day.
struct Totals {
    // The day counts divide the sums and also tell whether anything was measured: `high` and `low`
    // are set once tempDays is above zero, so checking the count is enough before dereferencing
    // them.
    int tempDays = 0;
    double meanSum = 0, highSum = 0, lowSum = 0, heating = 0, cooling = 0;
    std::optional<DayRow> high, low;  // the days of the extremes
    int rainDays = 0;
    double rain = 0;
    std::optional<DayRow> wettest;
    int windDays = 0;
    double windSum = 0;
    int iceDays = 0, frostDays = 0, summerDays = 0, hotDays = 0, wetDays = 0;

    void addTemp(const DayRow& d) {
        ++tempDays;
        meanSum += d.mean;
        highSum += d.max.value;
        lowSum += d.min.value;
        // A mean 3 degrees below the base adds 3 to heating and nothing to cooling. Clamping each
        // day keeps warm and cold days from cancelling out over the span.
        heating += std::max(0.0, kDegreeDayBase - d.mean);
        cooling += std::max(0.0, d.mean - kDegreeDayBase);
        // Strict comparisons keep the earlier day on a tie, as days are added in calendar order.
        if (!high || d.max.value > high->max.value) high = d;
        if (!low || d.min.value < low->min.value) low = d;
        iceDays += d.max.value < 0;
        frostDays += d.min.value < 0;
        // The classes overlap: a maximum of 31 counts as both a summer day and a hot day.
        summerDays += d.max.value >= 25;
        hotDays += d.max.value >= 30;
    }
    void addRain(double mm, const DayRow& d) {
        ++rainDays;
        rain += mm;
        wetDays += mm >= 0.2;
        // The first measured day is taken even with 0 mm, so `wettest` and its sum are set
        // whenever rainDays is above zero.
        if (!wettest || mm > *wettest->sum) {
            wettest = d;
            wettest->sum = mm;
        }
    }
    void addWind(const DayRow& d) {
        ++windDays;
        windSum += d.mean;
    }
};

// As long as the table's column widths together: 8 + 9 + 9 + 11 + 7 + 11 + 7 + 9 + 9 + 7 + 7 = 94.
// Changing a column means changing Heading, Line and this.
const std::string kRule(94, '-');

std::string Heading(const std::string& title, const char* first, const char* second) {
    std::string out = title + "\n";
    out += "Temperatura w °C, opad w mm, wiatr w m/s; stopniodni od średniej dobowej 18.3 °C\n\n";
    out += Pad(first, 8) + Pad("ŚREDNIA", 9) + Pad(second, 9) + Pad("NAJWYŻSZA", 11) +
           Pad("CZAS", 7) + Pad("NAJNIŻSZA", 11) + Pad("CZAS", 7) + Pad("ST.GRZ.", 9) +
           Pad("ST.CHŁ.", 9) + Pad("OPAD", 7) + Pad("WIATR", 7) + "\n";
    return out + kRule + "\n";
}

// The summary lines under the table.
std::string Summary(const Totals& t, bool yearly) {
    // From 20240715, % 100 gives day 15 and / 100 % 100 gives month 7, whose name is at index 6.
    const auto when = [yearly](const DayRow& d, std::int64_t time) {
        char text[40];
        if (yearly)
            std::snprintf(text, sizeof text, "%d %s o %s", d.day % 100,
                          kShortMonths[d.day / 100 % 100 - 1], Clock(time).c_str());
        else
            std::snprintf(text, sizeof text, "dnia %d o %s", d.day % 100, Clock(time).c_str());
        return std::string(text);
    };
    std::string out = "\n";
    if (t.tempDays) {
        out += "Średnia temperatura:          " + Number(t.meanSum / t.tempDays) + " °C\n";
        out += "Średnia najwyższych:          " + Number(t.highSum / t.tempDays) + " °C\n";
        out += "Średnia najniższych:          " + Number(t.lowSum / t.tempDays) + " °C\n";
        out += "Najwyższa temperatura:        " + Number(t.high->max.value) + " °C, " +
               when(*t.high, t.high->max.time) + "\n";
        out += "Najniższa temperatura:        " + Number(t.low->min.value) + " °C, " +
               when(*t.low, t.low->min.time) + "\n";
        out +=
            "Stopniodni grzania / chłodu:  " + Number(t.heating) + " / " + Number(t.cooling) + "\n";
        out += "Dni z najwyższą < 0 °C:       " + std::to_string(t.iceDays) + "\n";
        out += "Dni z najniższą < 0 °C:       " + std::to_string(t.frostDays) + "\n";
        out += "Dni z najwyższą ≥ 25 °C:      " + std::to_string(t.summerDays) + "\n";
        out += "Dni z najwyższą ≥ 30 °C:      " + std::to_string(t.hotDays) + "\n";
    } else {
        out += "Brak pomiarów temperatury.\n";
    }
    if (t.rainDays) {
        out += "Suma opadów:                  " + Number(t.rain) + " mm\n";
        out += "Największy opad dobowy:       " + Number(*t.wettest->sum) + " mm, " +
               (yearly ? std::to_string(t.wettest->day % 100) + " " +
                             kShortMonths[t.wettest->day / 100 % 100 - 1]
                       : "dnia " + std::to_string(t.wettest->day % 100)) +
               "\n";
        out += "Dni z opadem ≥ 0.2 mm:        " + std::to_string(t.wetDays) + "\n";
    }
    if (t.windDays)
        out += "Średnia prędkość wiatru:      " + Number(t.windSum / t.windDays) + " m/s\n";
    return out;
}

// What stands beside an extreme: its time (a day's line), its day (a
// month's) or its day and month (a year's).
enum class When { Time, Day, DayAndMonth };

std::string WhenText(const DayRow& d, std::int64_t time, When when) {
    switch (when) {
        case When::Time:
            return Clock(time);
        case When::Day:
            return std::to_string(d.day % 100);
        case When::DayAndMonth:
            break;
    }
    char text[16];
    // 20240715 gives "15.07".
    std::snprintf(text, sizeof text, "%02d.%02d", d.day % 100, d.day / 100 % 100);
    return text;
}

// One line of the table: the label, then the figures of `t` (a day's or a
// month's); dashes where nothing was measured.
std::string Line(const std::string& label, const Totals& t, bool monthly, When when) {
    std::string out = Pad(label, 8);
    if (t.tempDays) {
        out += Pad(Number(t.meanSum / t.tempDays), 9);
        // `monthly` means that the lines stand for months, as in the yearly report. In the other
        // report the column stays blank but keeps its width, so the figures after it line up.
        out += Pad(monthly ? Number(t.highSum / t.tempDays) : "", 9);
        out += Pad(Number(t.high->max.value), 11);
        out += Pad(WhenText(*t.high, t.high->max.time, when), 7);
        out += Pad(Number(t.low->min.value), 11);
        out += Pad(WhenText(*t.low, t.low->min.time, when), 7);
        out += Pad(Number(t.heating), 9) + Pad(Number(t.cooling), 9);
    } else {
        out += Pad(kDash, 9) + Pad(monthly ? kDash : "", 9) + Pad(kDash, 11) + Pad(kDash, 7) +
               Pad(kDash, 11) + Pad(kDash, 7) + Pad(kDash, 9) + Pad(kDash, 9);
    }
    // Rain and wind have their own counts, so a day without temperature can still show them. A
    // measured 0 mm prints "0.0", not dashes.
    out += Pad(t.rainDays ? Number(t.rain) : kDash, 7);
    out += Pad(t.windDays ? Number(t.windSum / t.windDays) : kDash, 7);
    // Without the second column the line would end in blanks.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
}

void Add(Totals& t, int day, const std::map<int, const DayRow*>& temp,
         const std::map<int, const DayRow*>& rain, const std::map<int, const DayRow*>& wind) {
    if (const auto it = temp.find(day); it != temp.end()) t.addTemp(*it->second);
    // A rain row without a sum counts as not measured, rather than as a dry day.
    if (const auto it = rain.find(day); it != rain.end() && it->second->sum)
        t.addRain(*it->second->sum, *it->second);
    if (const auto it = wind.find(day); it != wind.end()) t.addWind(*it->second);
}

}  // namespace

// `month` must be 1 to 12, since it indexes the month names unchecked.
std::string MonthReport(int year, int month, const ReportDays& days) {
    const auto temp = ByDay(days.temp), rain = ByDay(days.rain), wind = ByDay(days.wind);
    std::string out =
        Heading("MIESIĘCZNE PODSUMOWANIE KLIMATYCZNE: " + std::string(kMonths[month - 1]) + " " +
                    std::to_string(year),
                "DZIEŃ", "");
    Totals all;
    // Takes leap years into account: February 2024 gets 29 lines. Days without rows still get a
    // line, of dashes.
    const int length = QDate(year, month, 1).daysInMonth();
    for (int d = 1; d <= length; ++d) {
        const int day = year * 10000 + month * 100 + d;
        Totals one;
        Add(one, day, temp, rain, wind);
        Add(all, day, temp, rain, wind);
        out += Line(std::to_string(d), one, false, When::Time);
    }
    out += kRule + "\n";
    // Over a whole month a clock time alone would not identify the extreme, so this line gives its
    // day; Summary adds the time.
    out += Line("", all, false, When::Day);
    return out + Summary(all, false);
}

std::string YearReport(int year, const ReportDays& days) {
    const auto temp = ByDay(days.temp), rain = ByDay(days.rain), wind = ByDay(days.wind);
    std::string out =
        Heading("ROCZNE PODSUMOWANIE KLIMATYCZNE: " + std::to_string(year), "MIES.", "ŚR.MAKS.");
    Totals all;
    for (int m = 1; m <= 12; ++m) {
        Totals one;
        const int length = QDate(year, m, 1).daysInMonth();
        for (int d = 1; d <= length; ++d) {
            const int day = year * 10000 + m * 100 + d;
            Add(one, day, temp, rain, wind);
            // The year is summed from days, not from the month lines, so each measured day weighs
            // the same; averaging twelve monthly means would favour months with few measurements.
            Add(all, day, temp, rain, wind);
        }
        out += Line(kShortMonths[m - 1], one, true, When::Day);
    }
    out += kRule + "\n";
    out += Line("", all, true, When::DayAndMonth);
    return out + Summary(all, true);
}

namespace {

// Stops at the first series that fails, leaving `days` partly filled; both callers then discard
// it.
bool Read(StationHistory& history, int from, int to, ReportDays& days) {
    return history.days("temp", from, to, days.temp) && history.days("rain", from, to, days.rain) &&
           history.days("wind", from, to, days.wind);
}

}  // namespace

std::optional<std::string> MonthReport(StationHistory& history, int year, int month) {
    ReportDays days;
    const int first = year * 10000 + month * 100;
    // Asking up to 31 is harmless in shorter months, because the report looks up only days the
    // month has. Empty text is never the failure sign: nullopt means the reading failed, while a
    // successful reading without rows gives a report of dashes.
    if (!Read(history, first + 1, first + 31, days)) return std::nullopt;
    return MonthReport(year, month, days);
}

std::optional<std::string> YearReport(StationHistory& history, int year) {
    ReportDays days;
    // For 2024 this spans 20240101 to 20241231.
    if (!Read(history, year * 10000 + 101, year * 10000 + 1231, days)) return std::nullopt;
    return YearReport(year, days);
}
