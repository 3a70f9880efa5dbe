/*
 * Fills the markers of an HTML template with text built from a PageState. The template is put
 * together once from the program's resources, style and script included, and every render works on
 * its own copy of it. Cards, charts and kind options are built as strings by small helpers that
 * escape names and units on the way in. The cards carry their places and kinds as data attributes,
 * numbered as in the JSON of the current values, so both must be counted the same way.
 */
#include "PageHtml.h"

#include <QFile>
#include <cstdio>
#include <set>

#include "ValueText.h"
#include "WebJson.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it has to be used outside any
// namespace; inside one the name would not link.
static void InitWebResources() {
    Q_INIT_RESOURCE(web);
}

namespace web {

namespace {

std::string Resource(const char* name) {
    // The static's initialiser registers the resources once, before the first file is opened; the
    // comma expression only gives it a value to hold.
    static const bool loaded = (InitWebResources(), true);
    (void)loaded;
    QFile file(QStringLiteral(":/web/") + QLatin1String(name));
    // A resource that cannot be opened counts as empty text, so its marker vanishes and the rest
    // of the page is still built.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

const std::string& Template() {
    // Built at the first call and kept until the program ends. Callers share this one string and
    // must copy it before putting anything in.
    static const std::string page = [] {
        std::string html = Resource("index.html");
        const auto put = [&html](const std::string& marker, const std::string& text) {
            const std::size_t at = html.find(marker);
            if (at != std::string::npos) html.replace(at, marker.size(), text);
        };
        put("/*STYLE*/", Resource("page.css"));
        put("/*SCRIPT*/", Resource("page.js"));
        return html;
    }();
    return page;
}

// Takes the result of TrendName, null included: no known trend gives no arrow, and "steady" falls
// through to "=".
const char* TrendArrow(const char* trend) {
    if (!trend) return "";
    const std::string t = trend;
    if (t == "up") return "↑";
    if (t == "down") return "↓";
    return "=";
}

std::string Day(IsoClock& clock, std::int64_t now) {
    // The first ten characters of the ISO text are the local date: "2026-12-31T14:05:00+01:00"
    // gives "2026-12-31".
    return clock.format(now).substr(0, 10);
}

std::string TodayText(const PageState& state, const EntryInfo& entry) {
    const auto it = state.today.find(entry.kind);
    // Half a pair counts as none. The min and max spans are written even then, with an empty
    // data-v, so the card has the same elements with and without data.
    if (it == state.today.end() || !it->second.min || !it->second.max)
        return "dziś: <span class=\"min\" data-v=\"\"></span><span class=\"max\" "
               "data-v=\"\"></span><span class=\"none\">brak danych</span>";
    const std::string low = ValueText(it->second.min->value, entry.decimals);
    const std::string high = ValueText(it->second.max->value, entry.decimals);
    return "dziś: min <span class=\"min\" data-v=\"" + low + "\">" + low +
           "</span> · max <span class=\"max\" data-v=\"" + high + "\">" + high + "</span>";
}

// One value's card: `p` and `e` are its places in /api/current's pages.
std::string Card(const PageState& state, std::size_t p, std::size_t e, const EntryInfo& entry,
                 const Reading& r, const std::string& tendency) {
    std::string out;
    const char* trend = r.present ? TrendName(r.trend) : nullptr;
    // Anything but an Ok link marks the card as stale, yet a present reading is still shown: the
    // last value stays visible, only marked as old.
    const bool stale = !r.present || state.link != LinkStatus::Ok;
    out += "<article class=\"card" + std::string(stale ? " stale" : "") + "\" data-p=\"" +
           std::to_string(p) + "\" data-e=\"" + std::to_string(e) + "\" data-kind=\"" +
           HtmlEscape(entry.kind) + "\">";
    out += "<h3>" + HtmlEscape(entry.caption) + "</h3>";
    out += "<p class=\"sub\">" + HtmlEscape(entry.subtitle) + "</p>";
    out += "<p class=\"reading\"><span class=\"value\">" +
           (r.present ? ValueText(r.value, entry.decimals) : std::string("–")) +
           "</span> <span class=\"unit\">" + HtmlEscape(DisplayUnit(entry.unit)) +
           "</span> <span class=\"trend\" data-trend=\"" + (trend ? trend : "") + "\">" +
           TrendArrow(trend) + "</span></p>";
    // The paragraph is there for this kind even without a reading, then empty, so the element does
    // not come and go with the value.
    if (entry.kind == "ptend")
        out += "<p class=\"tendency\">" + HtmlEscape(r.present ? tendency : std::string()) + "</p>";
    out += "<p class=\"today\">" + TodayText(state, entry) + "</p>";
    out += "</article>";
    return out;
}

std::string Cards(const PageState& state) {
    std::string out;
    for (std::size_t p = 0; p < state.pages.size(); ++p) {
        const PageInfo& page = state.pages[p];
        out +=
            "<section class=\"page\"><h2>" + HtmlEscape(page.name) + "</h2><div class=\"cards\">";
        for (std::size_t e = 0; e < page.entries.size(); ++e) {
            const EntryInfo& entry = page.entries[e];
            Reading r;
            // A place outside the readings table leaves the default Reading, and the card is still
            // drawn, so the later cards keep their numbers.
            if (page.index < state.readings.size() && entry.key < kMaxEntries)
                r = state.readings[page.index][entry.key];
            out += Card(state, p, e, entry, r, {});
        }
        out += "</div></section>";
    }
    const DerivedPage& derived = state.derived;
    if (!derived.entries.empty()) {
        out += "<section class=\"page derived\"><h2>" + HtmlEscape(derived.name) +
               "</h2><div class=\"cards\">";
        // The derived page takes the place after the last data-map page: with three pages (0 to 2)
        // its cards get data-p 3. A value missing from the list is replaced by a default Reading.
        for (std::size_t e = 0; e < derived.entries.size(); ++e)
            out +=
                Card(state, state.pages.size(), e, derived.entries[e],
                     e < derived.values.size() ? derived.values[e] : Reading{}, derived.tendency);
        out += "</div></section>";
    }
    if (state.pages.empty()) out += "<p class=\"none\">Brak map danych: nie ma czego pokazać.</p>";
    return out;
}

std::string Charts(const PageState& state) {
    std::string out;
    // One chart for each kind, not for each entry: a kind found on two pages gets a single figure,
    // with the caption and unit of its first entry.
    for (const EntryInfo* e : KindsOf(state.pages)) {
        out += "<figure class=\"chart\" data-kind=\"" + HtmlEscape(e->kind) + "\" data-unit=\"" +
               HtmlEscape(DisplayUnit(e->unit)) + "\"><figcaption>" + HtmlEscape(e->caption) +
               (e->subtitle.empty() ? "" : " (" + HtmlEscape(e->subtitle) + ")") +
               " <span class=\"unit\">[" + HtmlEscape(DisplayUnit(e->unit)) +
               "]</span></figcaption><div class=\"spans\">"
               "<button type=\"button\" data-hours=\"1\">1 godz.</button>"
               "<button type=\"button\" data-hours=\"12\">12 godz.</button>"
               "<button type=\"button\" data-hours=\"24\" class=\"on\">24 godz.</button>"
               "<button type=\"button\" data-hours=\"168\">7 dni</button>"
               "<button type=\"button\" data-days=\"30\">30 dni</button>"
               "<button type=\"button\" data-days=\"365\">1 rok</button></div>"
               "<svg class=\"plot\" viewBox=\"0 0 640 240\" role=\"img\"></svg>"
               "<p class=\"nodata\">brak danych</p></figure>";
    }
    return out;
}

std::string KindOptions(const PageState& state) {
    // The empty value stands for all kinds and comes first, so it is the one selected at the
    // start.
    std::string out = "<option value=\"\">wszystkie</option>";
    for (const EntryInfo* e : KindsOf(state.pages))
        out +=
            "<option value=\"" + HtmlEscape(e->kind) + "\">" + HtmlEscape(e->caption) + "</option>";
    return out;
}

}  // namespace

// The pointers lead into `pages`, so they hold only while that vector lives unchanged. The set
// lets each kind through once: kinds a, b, a give two entries, the first a and b. Entries without
// a kind are left out.
std::vector<const EntryInfo*> KindsOf(const std::vector<PageInfo>& pages) {
    std::vector<const EntryInfo*> kinds;
    std::set<std::string> seen;
    for (const PageInfo& page : pages)
        for (const EntryInfo& e : page.entries)
            if (!e.kind.empty() && seen.insert(e.kind).second) kinds.push_back(&e);
    return kinds;
}

const char* LinkText(LinkStatus link) {
    switch (link) {
        case LinkStatus::Ok:
            return "Połączenie ze stacją: OK";
        case LinkStatus::NoAnswer:
            return "Stacja nie odpowiada";
        case LinkStatus::Fault:
            return "Błąd łącza ze stacją";
        // Closed shares the final return with any value outside the enum. Without a default label
        // a compiler can warn when a new state is not handled.
        case LinkStatus::Closed:
            break;
    }
    return "Brak połączenia ze stacją";
}

std::string RenderPage(const PageState& state, IsoClock& clock) {
    std::string html = Template();
    const std::string day = Day(clock, state.now);
    const auto put = [&html](const std::string& marker, const std::string& text) {
        // Replaces the first match only, searching from the start, text already put in included.
        // Escaped names hold no "<", so a caption cannot pass for one of these markers.
        const std::size_t at = html.find(marker);
        if (at != std::string::npos) html.replace(at, marker.size(), text);
    };
    put("<!--LINKCLASS-->", station::FeedLinkName(state.link));
    put("<!--LINK-->", LinkText(state.link));
    put("<!--TIME-->", clock.format(state.now));
    // Eight characters from position 11 are the time of day, "14:05:00", without the offset.
    put("<!--TIMETEXT-->", clock.format(state.now).substr(11, 8));
    std::string banner;
    // With no alarms the banner stays empty and the marker is simply removed.
    if (!state.alarms.empty()) {
        banner = "<div class=\"alarms\" id=\"alarms\" role=\"alert\">";
        for (const std::string& line : state.alarms) banner += "<p>" + HtmlEscape(line) + "</p>";
        banner += "</div>";
    }
    put("<!--ALARMS-->", banner);
    put("<!--PAGES-->", Cards(state));
    put("<!--CHARTS-->", Charts(state));
    put("<!--KINDS-->", KindOptions(state));
    put("<!--FROM-->", day);
    put("<!--TO-->", day);
    // The reports of this month, the last one and this year.
    const int year = std::stoi(day.substr(0, 4)), month = std::stoi(day.substr(5, 2));
    char last[32];
    // January steps back to December of the year before: 2026-01 gives 2025-12, while 2026-03
    // gives 2026-02.
    std::snprintf(last, sizeof last, "%04d-%02d", month == 1 ? year - 1 : year,
                  month == 1 ? 12 : month - 1);
    put("<!--MONTH-->", day.substr(0, 7));
    put("<!--LASTMONTH-->", last);
    put("<!--YEAR-->", day.substr(0, 4));
    return html;
}

}  // namespace web
