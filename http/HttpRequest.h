// Reading an HTTP request head: the request line, the header fields and the
// query of the target, with percent-decoding. Byte-fed callers hand it the
// head up to (not including) the empty line that ends it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct Request {
    std::string method;
    std::string target;  // as sent, "/path?query"
    std::string path;    // the target before "?", not decoded
    std::string query;   // after "?", not decoded
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

    // The value of a header field, by its lower-case name.
    std::optional<std::string> header(std::string_view name) const;
    // The decoded value of a query parameter; the first one counts. Nothing
    // when it is missing or badly encoded.
    std::optional<std::string> param(std::string_view name) const;
};

// An answer other than the one asked for: status code and a short text.
struct Refusal {
    int status = 400;
    std::string text;
};

struct ParsedHead {
    std::optional<Request> request;
    Refusal refusal;
};

// The request of a head; a request line that is not "METHOD /target
// HTTP/x" gives a 400.
ParsedHead ParseHead(std::string_view head);

// "%XX" sequences decoded; with `plusIsSpace` also "+" (as in a query).
// Nothing when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace = false);

// The pieces of `text` between the occurrences of `sep`, empty ones too.
std::vector<std::string_view> SplitAt(std::string_view text, char sep);

}  // namespace http
