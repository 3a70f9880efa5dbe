/*
 * Builds the JSON answers for the current values, the history of one kind and the records. The
 * current answer comes in two steps: CurrentBody writes everything but the time, and CurrentJson
 * adds the time and the outer braces, so one body can serve several answers. The records join what
 * the history knows with the readings of this moment. Times go through the caller's IsoClock,
 * which keeps its offset from one sample to the next.
 */
#include "WebJson.h"

#include <cmath>
#include <map>
#include <set>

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
        // Other codes have no name; callers must test for null before using the result as text.
        default:
            return nullptr;
    }
}

namespace {

// Leaves the object open on purpose: the caller may add fields and must write the closing brace.
void EntryJson(std::string& out, const EntryInfo& e, const Reading& r) {
    out += "{\"kind\":" + JsonString(e.kind) + ",\"caption\":" + JsonString(e.caption) +
           ",\"subtitle\":" + JsonString(e.subtitle);
    if (r.present) {
        // A value that is not finite has no text and is no JSON number.
        const std::string number = ValueNumber(r.value, e.decimals);
        out += ",\"value\":" + (number.empty() ? std::string("null") : number);
        out += ",\"text\":" + JsonString(ValueText(r.value, e.decimals));
    } else {
        // Without a reading the same fields are written, so the shape of an entry does not depend
        // on its value.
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
    // Starts with a field, not a brace: the text is valid JSON only once CurrentJson has wrapped
    // it.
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
            // An entry outside the readings table is written with a default Reading rather than
            // skipped, because the cards refer to entries by their place in this list.
            if (page.index < readings.size() && e.key < readings[page.index].size())
                r = readings[page.index][e.key];
            EntryJson(out, e, r);
            out += '}';
        }
        out += "]}";
    }
    if (!derived.entries.empty()) {
        // The flag still tells whether a page came before, so a derived page standing alone gets
        // no leading comma.
        if (!firstPage) out += ',';
        out += "{\"name\":" + JsonString(derived.name) + ",\"entries\":[";
        for (std::size_t i = 0; i < derived.entries.size(); ++i) {
            if (i) out += ',';
            const EntryInfo& e = derived.entries[i];
            const Reading r = i < derived.values.size() ? derived.values[i] : Reading{};
            EntryJson(out, e, r);
            // Only the derived page's entry of this kind has the field. It is null unless there is
            // both a reading and a word for it.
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
    // Only an estimate to save reallocations: each point has a time of 25 characters, some
    // punctuation and a short number.
    out.reserve(64 + points.size() * 40);
    out += "{\"kind\":" + JsonString(kind) + ",\"unit\":" + JsonString(DisplayUnit(unit)) +
           ",\"points\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) out += ',';
        // Points are pairs of time and value, shorter than the objects used for the extremes, as
        // there may be many of them.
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

namespace {

// Strict comparisons keep the earlier sample on a tie: a low of 3 at 04:00 is not moved by another
// 3 at 05:00. An empty side takes any value.
void Take(HistoryExtremes& x, std::int64_t now, double value) {
    if (!x.min || value < x.min->value) x.min = HistoryPoint{now, value};
    if (!x.max || value > x.max->value) x.max = HistoryPoint{now, value};
}

std::string SpanJson(IsoClock& clock, const HistoryExtremes& x) {
    if (!x.min || !x.max) return "null";
    return "{\"min\":" + PointJson(clock, *x.min) + ",\"max\":" + PointJson(clock, *x.max) + "}";
}

}  // namespace

std::string RecordsJson(IsoClock& clock, std::int64_t now, std::vector<KindRecords> records,
                        const std::vector<PageInfo>& pages, const Readings& readings) {
    struct Shown {
        const EntryInfo* entry = nullptr;
        KindRecords records;
    };
    std::vector<Shown> shown;
    // Holds places in `shown`, not pointers, because the vector moves its elements when it grows.
    // For the same reason a reference from `slot` is good only until the next call that adds a
    // kind.
    std::map<std::string, std::size_t> at;
    const auto slot = [&](const std::string& kind) -> Shown& {
        // The size before the push is the place the new element will get.
        const auto [it, added] = at.emplace(kind, shown.size());
        if (added) shown.push_back({nullptr, {kind, {}, {}, {}, {}, {}}});
        return shown[it->second];
    };
    // Going through the pages first fixes the order; kinds known only to the history follow after
    // them.
    for (const PageInfo& page : pages)
        for (const EntryInfo& e : page.entries) {
            if (e.kind.empty() || at.count(e.kind)) continue;
            slot(e.kind).entry = &e;
        }
    for (KindRecords& r : records) slot(r.kind).records = std::move(r);
    // The current reading counts from the first poll on, before its minute
    // reaches the history.
    std::set<std::string> seen;
    for (const PageInfo& page : pages)
        for (const EntryInfo& e : page.entries) {
            // The kind is marked as seen before its reading is checked, so only its first entry
            // counts, even when that one has no value.
            if (e.kind.empty() || !seen.insert(e.kind).second) continue;
            if (page.index >= readings.size() || e.key >= readings[page.index].size()) continue;
            const Reading& r = readings[page.index][e.key];
            // NaN must stay out: once stored as an extreme it would remain, since every comparison
            // with it is false.
            if (!r.present || !std::isfinite(r.value)) continue;
            KindRecords& k = slot(e.kind).records;
            // Yesterday is left out, as the reading belongs to now. With a high of 21.4 today and
            // 25 this month, a reading of 21.9 changes only today's.
            for (HistoryExtremes* x : {&k.today, &k.month, &k.year, &k.all}) Take(*x, now, r.value);
        }
    std::string out = "{\"time\":\"" + clock.format(now) + "\",\"kinds\":[";
    bool first = true;
    for (const Shown& s : shown) {
        const KindRecords& k = s.records;
        // A present reading has filled `all` above, so a kind skipped here has neither a usable
        // reading nor an overall low from the history.
        if (!k.all.min) continue;  // nothing known of it yet
        if (!first) out += ',';
        first = false;
        // A kind that is on no page has no entry: its own name serves as the caption and its unit
        // is empty.
        out += "{\"kind\":" + JsonString(k.kind) +
               ",\"caption\":" + JsonString(s.entry ? s.entry->caption : k.kind) +
               ",\"unit\":" + JsonString(s.entry ? DisplayUnit(s.entry->unit) : std::string()) +
               ",\"today\":" + SpanJson(clock, k.today) +
               ",\"yesterday\":" + SpanJson(clock, k.yesterday) +
               ",\"month\":" + SpanJson(clock, k.month) + ",\"year\":" + SpanJson(clock, k.year) +
               ",\"all\":" + SpanJson(clock, k.all) + "}";
    }
    return out + "]}";
}

// Picks the narrowest width that cuts the span into at most 1000 buckets. 24 hours are 1440
// minutes, and 2 minutes give 720 buckets, so 120 seconds. For 168 hours, 10 minutes would give
// 1008, so it is 15 minutes: 672 buckets of 900 seconds. Up to 12 hours the answer is 0.
int BucketSeconds(int hours) {
    if (hours <= 12) return 0;
    static const int kMinutes[] = {2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    for (const int m : kMinutes)
        if (hours * 60 / m <= 1000) return m * 60;
    // Spans above 1000 days stay at one day a bucket, and the count may then pass 1000.
    return 1440 * 60;
}

}  // namespace web
