/*
 * Turns a delay stamp into UTC seconds and judges the age of a stored command by it.
 * ParseDelayStamp walks the text with one index, which Digits and Expect move on only when they
 * succeed, then checks the ranges and requires that nothing is left over. StoredTooLong treats its
 * nullopt as too old.
 */
#include "StoredCommand.h"

#include <cstddef>

namespace remote {

namespace {

// Reads `count` digits at `at`; false when they are not all there.
bool Digits(std::string_view s, std::size_t& at, std::size_t count, int& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool Expect(std::string_view s, std::size_t& at, char c) {
    if (at >= s.size() || s[at] != c) return false;
    ++at;
    return true;
}

bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1 to 12, as it indexes the table; ParseDelayStamp tests that first
    // in the same condition.
    return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March here, so that the leap day comes last; January and February
    // belong to the year before. For 2026-05-04 era is 5, yoe 26, doy 64 and doe 9560, which gives
    // day 20577.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted first to round down: -1
    // belongs to era -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> ParseDelayStamp(std::string_view s) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(s, at, 4, year)) return std::nullopt;
    // The legacy form has no dashes and no zone.
    const bool legacy = at < s.size() && s[at] != '-';
    if (legacy) {
        if (!Digits(s, at, 2, month) || !Digits(s, at, 2, day)) return std::nullopt;
    } else if (!Expect(s, at, '-') || !Digits(s, at, 2, month) || !Expect(s, at, '-') ||
               !Digits(s, at, 2, day)) {
        return std::nullopt;
    }
    if (!Expect(s, at, 'T') || !Digits(s, at, 2, hour) || !Expect(s, at, ':') ||
        !Digits(s, at, 2, minute) || !Expect(s, at, ':') || !Digits(s, at, 2, second))
        return std::nullopt;
    // Second 60 admits a leap second; it counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    // Fractions of a second count for nothing here.
    if (at < s.size() && s[at] == '.') {
        const std::size_t first = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        // A point needs at least one digit after it.
        if (at == first) return std::nullopt;
    }
    int offset = 0;  // seconds east of UTC
    if (!legacy) {
        if (at >= s.size()) return std::nullopt;
        if (s[at] == 'Z') {
            ++at;
        } else if (s[at] == '+' || s[at] == '-') {
            const int sign = s[at++] == '-' ? -1 : 1;
            int oh = 0, om = 0;
            if (!Digits(s, at, 2, oh) || !Expect(s, at, ':') || !Digits(s, at, 2, om) || oh > 23 ||
                om > 59)
                return std::nullopt;
            // The offset is subtracted at the end: 14:00:00+02:00 is 50400 - 7200 = 43200, noon
            // UTC.
            offset = sign * (oh * 3600 + om * 60);
        } else {
            return std::nullopt;
        }
    }
    // Anything left over makes the stamp unreadable, including a "Z" after the legacy form, which
    // skips the zone step.
    if (at != s.size()) return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

bool StoredTooLong(std::string_view stamp, const Clock& clock) {
    const std::optional<std::int64_t> when = ParseDelayStamp(stamp);
    if (!when) return true;
    // An age of exactly 10 seconds still runs and 11 does not; a future stamp gives a negative age
    // and passes.
    return clock.now() - *when > kStoredCommandMaxAge;
}

}  // namespace remote
