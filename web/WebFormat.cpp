/*
 * Writes numbers, times and texts in the forms that JSON and HTML need. The two escaping functions
 * go byte by byte and pass UTF-8 sequences through unchanged. IsoClock adds the zone's offset to a
 * UTC time and works out the date itself; the offset and the span it holds for are kept between
 * calls, so format changes the clock's state.
 */
#include "WebFormat.h"

#include <QDateTime>
#include <QTimeZone>
#include <charconv>
#include <cstdio>

namespace web {

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast matters where char is signed: bytes of UTF-8 letters would be negative
                // there and be taken for control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

namespace {

template <typename T>
std::string General6(T value) {
    if (value == 0) value = 0;  // no "-0"
    char text[48];
    // to_chars ignores the locale, so the decimal mark is a point, as JSON needs. It writes no
    // ending zero byte; `r.ptr` marks the end.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, r.ptr);
}

}  // namespace

std::string FormatNumber(double value) {
    return General6(value);
}

std::string FormatNumber(float value) {
    return General6(value);
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string DisplayUnit(const std::string& unit) {
    return unit == "C" ? "°C" : unit;
}

int IsoClock::offsetAt(std::int64_t time) {
    // The span includes its start but not its end. It begins empty, so the first call looks the
    // offset up.
    if (time >= validFrom_ && time < validUntil_) return offset_;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time);
    offset_ = at.offsetFromUtc();
    // The offset holds from the zone's last transition up to its next one.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    // The fallback is the quarter of an hour around the time: 1000 gives 900 to 1800. It stays
    // unless the zone below gives a better span.
    validFrom_ = time - time % 900;
    validUntil_ = validFrom_ + 900;
    if (zone.isValid() && zone.offsetFromUtc(at) == offset_) {
        if (!zone.hasTransitions()) {
            validFrom_ = INT64_MIN;
            validUntil_ = INT64_MAX;
        } else {
            // No transition on a side: the offset holds for ever that way.
            const QTimeZone::OffsetData next = zone.nextTransition(at);
            // previousTransition looks strictly before its argument; the added second lets a
            // transition exactly at `time` count as the last one.
            const QTimeZone::OffsetData last = zone.previousTransition(at.addSecs(1));
            const std::int64_t from =
                last.atUtc.isValid() ? last.atUtc.toSecsSinceEpoch() : INT64_MIN;
            const std::int64_t until =
                next.atUtc.isValid() ? next.atUtc.toSecsSinceEpoch() : INT64_MAX;
            // The wider span is taken only if it really contains `time`.
            if (from <= time && until > time) {
                validFrom_ = from;
                validUntil_ = until;
            }
        }
    }
    return offset_;
}

std::string IsoClock::format(std::int64_t time) {
    const int offset = offsetAt(time);
    const std::int64_t local = time + offset;
    std::int64_t days = local / 86400;
    std::int64_t secs = local % 86400;
    // Division rounds towards zero, so times before 1970 need a step back: -1 becomes day -1 and
    // second 86399, which is 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date of a day count (Howard Hinnant's algorithm).
    const std::int64_t z = days + 719468;
    // Days are counted from 1 March of year 0 in eras of 400 years, so a leap day ends its year.
    // Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January 1970.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next civil
    // year.
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    // The sign is written apart from the digits: -12600 gives "-03:30".
    const int absOffset = offset < 0 ? -offset : offset;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day,
                  static_cast<int>(secs / 3600), static_cast<int>(secs % 3600 / 60),
                  static_cast<int>(secs % 60), offset < 0 ? '-' : '+', absOffset / 3600,
                  absOffset % 3600 / 60);
    return text;
}

std::int64_t IsoClock::LocalMidnight(std::int64_t time) {
    const QDate day = QDateTime::fromSecsSinceEpoch(time).date();
    // startOfDay gives the day's first valid moment, which is later than 00:00 where a clock
    // change skips midnight.
    return day.startOfDay().toSecsSinceEpoch();
}

}  // namespace web
