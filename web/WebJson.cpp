#include "WebJson.h"

#include "ValueText.h"

namespace web {

const char* TrendName(unsigned code) {
    switch (code) {
        case 1:
            return "down";
        case 2:
            return "steady";
        case 3:
            return "up";
        default:
            return nullptr;
    }
}

namespace {

void EntryJson(std::string& out, const EntryInfo& e, const Reading& r) {
    out += "{\"kind\":" + JsonString(e.kind) + ",\"caption\":" + JsonString(e.caption) +
           ",\"subtitle\":" + JsonString(e.subtitle);
    if (r.present) {
        // A value that is not finite has no text and is no JSON number.
        const std::string number = ValueNumber(r.value, e.decimals);
        out += ",\"value\":" + (number.empty() ? std::string("null") : number);
        out += ",\"text\":" + JsonString(ValueText(r.value, e.decimals));
    } else {
        out += ",\"value\":null,\"text\":\"\"";
    }
    out += ",\"unit\":" + JsonString(DisplayUnit(e.unit));
    const char* trend = r.present ? TrendName(r.trend) : nullptr;
    out += ",\"trend\":";
    if (trend) {
        out += '"';
        out += trend;
        out += '"';
    } else {
        out += "null";
    }
}

}  // namespace

std::string CurrentBody(const std::vector<PageInfo>& pages, const Readings& readings,
                        LinkStatus link, const DerivedPage& derived) {
    std::string out;
    out.reserve(512);
    out += "\"link\":\"";
    out += station::FeedLinkName(link);
    out += "\",\"pages\":[";
    bool firstPage = true;
    for (const PageInfo& page : pages) {
        if (!firstPage) out += ',';
        firstPage = false;
        out += "{\"name\":" + JsonString(page.name) + ",\"entries\":[";
        bool firstEntry = true;
        for (const EntryInfo& e : page.entries) {
            if (!firstEntry) out += ',';
            firstEntry = false;
            Reading r;
            if (page.index < readings.size() && e.key < readings[page.index].size())
                r = readings[page.index][e.key];
            EntryJson(out, e, r);
            out += '}';
        }
        out += "]}";
    }
    if (!derived.entries.empty()) {
        if (!firstPage) out += ',';
        out += "{\"name\":" + JsonString(derived.name) + ",\"entries\":[";
        for (std::size_t i = 0; i < derived.entries.size(); ++i) {
            if (i) out += ',';
            const EntryInfo& e = derived.entries[i];
            const Reading r = i < derived.values.size() ? derived.values[i] : Reading{};
            EntryJson(out, e, r);
            if (e.kind == "ptend") {
                out += ",\"tendency\":";
                out += r.present && !derived.tendency.empty() ? JsonString(derived.tendency)
                                                              : std::string("null");
            }
            out += '}';
        }
        out += "]}";
    }
    out += ']';
    return out;
}

std::string CurrentJson(IsoClock& clock, std::int64_t now, const std::string& body) {
    return "{\"time\":\"" + clock.format(now) + "\"," + body + "}";
}

namespace {

std::string PointJson(IsoClock& clock, const HistoryPoint& p) {
    return "{\"time\":\"" + clock.format(p.time) + "\",\"value\":" + FormatNumber(p.value) + "}";
}

}  // namespace

std::string HistoryJson(IsoClock& clock, const std::string& kind, const std::string& unit,
                        const std::vector<HistoryPoint>& points, const HistoryExtremes& extremes) {
    std::string out;
    out.reserve(64 + points.size() * 40);
    out += "{\"kind\":" + JsonString(kind) + ",\"unit\":" + JsonString(DisplayUnit(unit)) +
           ",\"points\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) out += ',';
        out += "[\"";
        out += clock.format(points[i].time);
        out += "\",";
        out += FormatNumber(points[i].value);
        out += ']';
    }
    out += "],\"min\":";
    out += extremes.min ? PointJson(clock, *extremes.min) : std::string("null");
    out += ",\"max\":";
    out += extremes.max ? PointJson(clock, *extremes.max) : std::string("null");
    out += '}';
    return out;
}

int BucketSeconds(int hours) {
    if (hours <= 12) return 0;
    static const int kMinutes[] = {2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    for (const int m : kMinutes)
        if (hours * 60 / m <= 1000) return m * 60;
    return 1440 * 60;
}

}  // namespace web
