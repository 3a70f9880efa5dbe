/*
 * Turns a request header or a bare path into chart samples, or into a status and a Polish message.
 * ParseRequest checks the method and hands the path to ParseChartPath, which splits it on its
 * separators before decoding the pieces. The first fault ends the parsing, and no partial chart is
 * returned. Callers tell the outcomes apart by whether `chart` is set.
 */
#include "ChartRequest.h"

#include <charconv>
#include <cmath>

#include "HttpRequest.h"

namespace chartservice {

namespace {

ParsedRequest Error(int status, std::string text) {
    return {std::nullopt, {status, std::move(text)}};
}

// "H:MM" or "HH:MM", 00:00 to 23:59, as minutes.
std::optional<int> ParseTime(const std::string& text) {
    const std::size_t colon = text.find(':');
    // One or two hour digits and exactly two minute digits: "9:05" passes, "9:5" and "123:00" do
    // not.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    int hours = 0, minutes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon) continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        int& part = i < colon ? hours : minutes;
        part = part * 10 + (text[i] - '0');
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

// A decimal number with "." as its point, whatever the process locale,
// finite and within kMaxChartValue either way.
std::optional<double> ParseValue(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars does not accept a leading plus, so it is stepped over.
    if (first != last && *first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Requiring the end to be reached refuses trailing text such as "5x". The finite check is
    // needed because from_chars also reads "inf" and "nan".
    if (first == last || error != std::errc() || end != last || !std::isfinite(value) ||
        std::abs(value) > kMaxChartValue)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
    return http::PercentDecode(text);
}

ParsedRequest ParseChartPath(const std::string& path) {
    const std::vector<std::string_view> segments = http::SplitAt(path, '/');
    // "", "chart", name, pairs, "kind.jpg"
    if (segments.size() != 5 || !segments[0].empty() || segments[1] != "chart" ||
        segments[2].empty() || segments[4].size() <= 4 ||
        segments[4].compare(segments[4].size() - 4, 4, ".jpg") != 0)
        return Error(404, "Nie ma takiej strony.");
    // Decoded only after the split, so an encoded slash in the name stays part of the name.
    const std::optional<std::string> name = PercentDecode(segments[2]);
    const std::optional<std::string> kind =
        PercentDecode(segments[4].substr(0, segments[4].size() - 4));
    if (!name || !kind) return Error(400, "Nieprawidłowe kodowanie adresu.");

    ChartSpec chart;
    chart.name = *name;
    chart.kind = *kind;
    // Below any clock time, so the first sample never counts as a new day.
    int previous = -1;
    int dayOffset = 0;
    for (const std::string_view pair : http::SplitAt(segments[3], '|')) {
        const std::vector<std::string_view> fields = http::SplitAt(pair, ',');
        if (fields.size() != 2) return Error(400, "Nieprawidłowa para: oczekiwano czas,wartość.");
        const std::optional<std::string> time = PercentDecode(fields[0]);
        const std::optional<std::string> valueText = PercentDecode(fields[1]);
        if (!time || !valueText) return Error(400, "Nieprawidłowe kodowanie adresu.");
        const std::optional<int> minute = ParseTime(*time);
        const std::optional<double> value = ParseValue(*valueText);
        if (!minute) return Error(400, "Nieprawidłowy czas w parze: " + *time);
        if (!value) return Error(400, "Nieprawidłowa wartość w parze: " + *valueText);
        // Times are local clock times in order; one going back means a new day.
        if (*minute + dayOffset < previous) dayOffset += 24 * 60;
        // After 23:50 (1430), a time of 00:10 is smaller, so the offset becomes 1440 and the
        // sample lands at 1450. An equal time stays on the same day.
        previous = *minute + dayOffset;
        chart.samples.push_back({previous, *time, *value});
    }
    return {std::move(chart), {}};
}

ParsedRequest ParseRequest(const std::string& header) {
    const http::ParsedHead head = http::ParseHead(header);
    // A header that cannot be read keeps the status and text chosen by the HTTP parser.
    if (!head.request) return Error(head.refusal.status, head.refusal.text);
    if (head.request->method != "GET") return Error(405, "Obsługiwane jest tylko GET.");
    return ParseChartPath(head.request->path);
}

std::string KindTitle(const std::string& kind) {
    if (kind == "temp") return "Temperatura";
    if (kind == "humi") return "Wilgotność powietrza";
    if (kind == "press") return "Ciśnienie atmosferyczne";
    return kind;
}

}  // namespace chartservice
