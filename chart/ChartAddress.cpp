/*
 * Turns a log reply into the address of a chart picture, and that address into what a download
 * needs. LogLines cuts the reply, LogPairs splits its lines into fields, and ChartAddress joins
 * the encoded fields behind a base. ParseHttpAddress then takes an address apart for the
 * connection, and HttpRequest writes the request from the result. The functions share no changing
 * state, and only ParseHttpAddress can refuse its input.
 */
#include "ChartAddress.h"

#include <cstddef>

namespace chart {

namespace {

constexpr const char* kBlanks = " \t\n\v\f\r";

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Text of blanks alone ends here, so the search from the end below is sure to find a
    // character.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Comma, "|", "/" and "%" are left out on purpose of the format: ChartAddress uses the first three
// as separators, and "%" starts an escape.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == ':' || c == '+' || c == '-' || c == '_' || c == '~';
}

}  // namespace

std::string ChartCommand(const std::string& logName, const std::string& valueKind) {
    return "at+" + logName + "=" + valueKind;
}

std::string ChartTitle(const std::string& valueKind, const std::string& logName) {
    std::string title = "Wykres";
    if (valueKind == "temp")
        title += " temperatury";
    else if (valueKind == "humi")
        title += " wilgotności powietrza";
    else if (valueKind == "press")
        title += " ciśnienia atmosferycznego";
    if (logName == "log1h")
        title += " z ostatniej godziny";
    else if (logName == "log12h")
        title += " z ostatnich 12 godzin";
    return title;
}

std::vector<std::string> LogLines(const std::string& reply) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With "a\nb" start goes 0, 2, 4 and the loop ends past size 3. The "<=" allows one pass at
    // the very end, which finds an empty line and breaks.
    while (start <= reply.size()) {
        std::size_t end = reply.find('\n', start);
        if (end == std::string::npos) end = reply.size();
        std::string line = reply.substr(start, end - start);
        // Only the test is trimmed; the stored line keeps its blanks and CR until LogPairs removes
        // them.
        if (Trimmed(line).empty()) break;
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<LogPair> LogPairs(const std::vector<std::string>& lines) {
    std::vector<LogPair> pairs;
    // Starting at 1 skips the first line and is also right for an empty vector.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string line = Trimmed(lines[i]);
        const std::size_t blank = line.find(' ');
        LogPair pair;
        pair.first = line.substr(0, blank);
        if (blank != std::string::npos) {
            // A third piece is dropped: "12:00 21.5 x" gives "12:00" and "21.5". Two blanks in a
            // row give an empty second field.
            const std::size_t next = line.find(' ', blank + 1);
            pair.second = line.substr(
                blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1);
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

std::string PercentEncode(const std::string& field) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(field.size());
    for (const char ch : field) {
        // A plain char may be negative, which would make the index into kHex negative too. As
        // unsigned, byte 0xC4 becomes "%C4".
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string ChartAddress(const std::string& base, const std::vector<LogPair>& pairs,
                         const std::string& valueKind) {
    // The base goes in as it is, with no "/" added after it. Pairs 12:00,21.5 and 13:00,22 of kind
    // "temp" append "12:00,21.5|13:00,22/temp.jpg".
    std::string address = base;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) address += '|';
        address += PercentEncode(pairs[i].first) + "," + PercentEncode(pairs[i].second);
    }
    return address + "/" + PercentEncode(valueKind) + ".jpg";
}

std::optional<HttpTarget> ParseHttpAddress(const std::string& address) {
    std::string rest = address;
    const std::size_t scheme = rest.find("http://");
    if (scheme != std::string::npos) rest.erase(0, scheme + 7);
    HttpTarget target;
    const std::size_t slash = rest.find('/');
    target.hostHeader = rest.substr(0, slash);
    target.path = slash == std::string::npos ? "/" : rest.substr(slash);

    std::string host = target.hostHeader;
    std::string port;
    // Colons inside brackets belong to the address, so a port is looked for only after "]":
    // "[::1]:8080" gives host "::1" and port 8080.
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        const std::string after = host.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
        host = host.substr(1, close - 1);
    } else {
        const std::size_t colon = host.rfind(':');
        if (colon != std::string::npos) {
            port = host.substr(colon + 1);
            host.erase(colon);
            // A colon with nothing after it is refused rather than read as port 80.
            if (port.empty()) return std::nullopt;
        }
    }
    if (host.empty()) return std::nullopt;
    if (!port.empty()) {
        // Five digits reach at most 99999, so the sum below cannot overflow; the range is checked
        // after it.
        if (port.size() > 5) return std::nullopt;
        unsigned long value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (value == 0 || value > 65535) return std::nullopt;
        target.port = static_cast<unsigned short>(value);
    }
    target.host = host;
    return target;
}

std::string HttpRequest(const HttpTarget& target) {
    return "GET " + target.path + " HTTP/1.0\r\nHost: " + target.hostHeader + "\r\n\r\n";
}

}  // namespace chart
