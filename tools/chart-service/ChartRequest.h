// Reading a chart request: the request line of an HTTP/1.0 GET and the
// chart path /chart/<name>/<pairs>/<kind>.jpg, where <pairs> is
// "time,value|time,value|..." with percent-encoded fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chartservice {

// Values beyond this (either sign) are refused: a chart of them would have
// no readable axis.
inline constexpr double kMaxChartValue = 1e15;

struct Sample {
    int minute = 0;    // minutes since midnight of the first sample's day
    std::string time;  // as sent, "HH:MM"
    double value = 0;
};

struct ChartSpec {
    std::string name;
    std::string kind;
    std::vector<Sample> samples;
};

// An answer other than a chart: status code, reason and a short text.
struct HttpError {
    int status = 400;
    std::string text;
};

// "%XX" sequences decoded; nothing when a "%" is not followed by two
// hexadecimal digits.
std::optional<std::string> PercentDecode(std::string_view text);

// The chart a request header asks for, or the error to answer with.
// `header` runs up to the empty line that ends it.
struct ParsedRequest {
    std::optional<ChartSpec> chart;
    HttpError error;
};
ParsedRequest ParseRequest(const std::string& header);

// The chart of a request path (without a query part).
ParsedRequest ParseChartPath(const std::string& path);

// Polish title of a value kind; an unknown kind is its own title.
std::string KindTitle(const std::string& kind);

}  // namespace chartservice
