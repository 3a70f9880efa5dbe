// The chart address built from a log reply, the texts of the chart window
// that follow from its two properties, and the pieces of an HTTP address
// the download needs. Plain C++, no Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chart {

// The file every chart is downloaded to, relative to the working directory.
inline constexpr const char* kChartFile = "tmp/chart.jpg";

// One log line after the first: a time and a value, as sent.
struct LogPair {
    std::string first;
    std::string second;
};

// The command that asks for a log: "at+" LogName "=" ValueKind.
std::string ChartCommand(const std::string& logName, const std::string& valueKind);

// "Wykres" followed by the quantity of `valueKind` and the period of
// `logName`; unknown ones add nothing.
std::string ChartTitle(const std::string& valueKind, const std::string& logName);

// The lines of a log reply up to the first empty one (a line of only
// blanks or a lone CR counts as empty), the first line included.
std::vector<std::string> LogLines(const std::string& reply);

// The pairs of the log lines after the first: each line trimmed and cut at
// " "; a line with one piece gives an empty second field.
std::vector<LogPair> LogPairs(const std::vector<std::string>& lines);

// `field` with every byte other than ASCII letters, digits and . : + - _ ~
// written as "%" and two upper-case hexadecimal digits, so that no log can
// add a blank, a line break or a separator to the request.
std::string PercentEncode(const std::string& field);

// base + "f1,s1|f2,s2|..." + "/" + kind + ".jpg", fields percent-encoded.
std::string ChartAddress(const std::string& base, const std::vector<LogPair>& pairs,
                         const std::string& valueKind);

// Where an HTTP address points.
struct HttpTarget {
    std::string host;        // for the connection, without brackets
    std::string hostHeader;  // as written in the address, ":port" included
    unsigned short port = 80;
    std::string path;  // "/" when the address has none
};

// Everything up to and including the first "http://" is dropped; the host
// is the text before the first "/" and may carry ":port" or be an IPv6
// literal in brackets. Nothing when the host is empty or the port is not a
// number from 1 to 65535.
std::optional<HttpTarget> ParseHttpAddress(const std::string& address);

// The request the download sends: "GET path HTTP/1.0", "Host: host", an
// empty line, each ended by CR LF.
std::string HttpRequest(const HttpTarget& target);

}  // namespace chart
