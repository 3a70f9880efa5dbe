/*
 * Cuts a request head into views of the caller's buffer and copies the pieces it keeps into a
 * Request, so the result outlives that buffer. ParseHead checks the request line first and then
 * the fields, and the first bad one ends it with a Refusal and no request. The query is stored
 * still encoded; param() splits and decodes it anew on each call, so an encoding error there shows
 * up at lookup and not while parsing.
 */
#include "HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace http {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

ParsedHead Refuse(int status, std::string text) {
    return {std::nullopt, {status, std::move(text)}};
}

}  // namespace

// The pieces point into `text`, which must outlive them. Empty text gives one empty piece, and
// "a&" gives "a" and "".
std::vector<std::string_view> SplitAt(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && plusIsSpace) {
            out += ' ';
            continue;
        }
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A digit past the end counts as invalid, so "%4" at the end of the text fails. "%41"
        // gives 4 * 16 + 1 = 65, the letter A.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::string> Request::param(std::string_view name) const {
    if (query.empty()) return std::nullopt;
    for (const std::string_view pair : SplitAt(query, '&')) {
        const std::size_t eq = pair.find('=');
        const std::optional<std::string> key = PercentDecode(pair.substr(0, eq), true);
        // A name that cannot be decoded is passed over, while a bad value under the right name
        // ends the search with nothing.
        if (!key || *key != name) continue;
        // "a" without "=" is present with an empty value, the same as "a=".
        if (eq == std::string_view::npos) return std::string();
        return PercentDecode(pair.substr(eq + 1), true);
    }
    return std::nullopt;
}

ParsedHead ParseHead(std::string_view head) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = SplitAt(line, ' ');
    // Two spaces in a row make an empty fourth word, so they are refused too.
    if (words.size() != 3 || words[0].empty() || words[1].empty() || words[1].front() != '/' ||
        words[2].substr(0, 5) != "HTTP/")
        return Refuse(400, "Nieprawidłowe żądanie.");

    Request r;
    r.method = std::string(words[0]);
    r.target = std::string(words[1]);
    r.version = std::string(words[2]);
    const std::size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    if (end != std::string_view::npos) {
        for (std::string_view field : SplitAt(head.substr(end + 1), '\n')) {
            // Trimming also takes the '\r' that splitting at '\n' leaves behind.
            field = TrimSpace(field);
            if (field.empty()) continue;
            const std::size_t colon = field.find(':');
            if (colon == std::string_view::npos || colon == 0)
                return Refuse(400, "Nieprawidłowy nagłówek żądania.");
            r.headers.emplace_back(Lower(field.substr(0, colon)),
                                   std::string(TrimSpace(field.substr(colon + 1))));
        }
    }
    return {std::move(r), {}};
}

}  // namespace http
