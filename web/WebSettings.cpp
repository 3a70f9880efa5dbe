/*
 * Turns the page's ini settings into usable values and decides which Host headers the server
 * accepts. Configured names and the header's host are both lower-cased, so HostAllowed() can
 * compare them exactly. ParseListen() yields nullopt for text it cannot use, and OutsideUrl()
 * builds on it to give the page's address as seen from other machines.
 */
#include "WebSettings.h"

#include <algorithm>
#include <cctype>

#include "IniFile.h"
#include "Settings.h"

namespace web {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII letters.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

WebSettings ReadWebSettings(const IniFile& ini) {
    WebSettings s;
    s.enabled = settings::Flag(ini, settings::kWebEnabled);
    s.listen = settings::Text(ini, settings::kWebListen);
    if (s.listen.empty()) s.listen = kDefaultListen;
    const std::string hosts = settings::Text(ini, settings::kWebHosts);
    // `rest` only points into `hosts`, so that string has to stay alive and unchanged during the
    // loop. Empty items are skipped: "Alfa, ,beta" gives "alfa" and "beta".
    std::string_view rest = hosts;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = Trimmed(rest.substr(0, comma));
        if (!name.empty()) s.hosts.push_back(Lower(name));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return s;
}

// Strips the port and brackets: "[::1]:8089" gives "::1", "Alfa:8089" gives "alfa", and a bare
// "::1" stays whole. An opening bracket without its partner is just dropped.
std::string HostPart(std::string_view header) {
    std::string_view host = Trimmed(header);
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        host = close == std::string_view::npos ? host.substr(1) : host.substr(1, close - 1);
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos &&
               host.find(':', colon + 1) == std::string_view::npos) {
        host = host.substr(0, colon);  // one colon: the port; more: a bare IPv6 address
    }
    return Lower(host);
}

// Expects `host` as HostPart() returns it. Names are tried first; a text that is neither a listed
// name nor an IP address is refused.
bool HostAllowed(const std::string& host, const QHostAddress& listening,
                 const std::vector<std::string>& names,
                 const std::function<QList<QHostAddress>()>& own) {
    if (host == "localhost" || std::find(names.begin(), names.end(), host) != names.end())
        return true;
    const QHostAddress address(QString::fromStdString(host));
    if (address.isNull()) return false;
    // The tolerant comparison lets an IPv4 address match its IPv6-mapped form, which a socket
    // listening on both families may report.
    if (address.isLoopback() || address.isEqual(listening, QHostAddress::TolerantConversion))
        return true;
    for (const QHostAddress& a : own())
        if (address.isEqual(a, QHostAddress::TolerantConversion)) return true;
    return false;
}

// Splits at the last colon, so "[::]:8089" gives "[::]" and 8089. An empty host or an empty port
// is refused, while port 0 is accepted.
std::optional<ListenAddress> ParseListen(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    // Five digits at most keep std::stoul from overflowing or throwing; a value such as 70000
    // still passes here and is stopped by the range check.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long port = std::stoul(portText);
    if (port > 65535) return std::nullopt;

    ListenAddress out;
    out.port = static_cast<quint16>(port);
    if (host.front() == '[') {
        if (host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
        if (host == "::") {
            out.address = QHostAddress(QHostAddress::Any);  // both families
            return out;
        }
        if (!out.address.setAddress(QString::fromStdString(host)) ||
            out.address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return out;
    }
    if (host == "localhost") {
        out.address = QHostAddress(QHostAddress::LocalHost);
        return out;
    }
    // An IPv6 address written without brackets ends here as well: it parses, but fails the
    // protocol test.
    if (!out.address.setAddress(QString::fromStdString(host)) ||
        out.address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return out;
}

// Empty means there is no address to give out: the page is off, the setting is unusable, the port
// is 0, or only this machine can reach it. For a wildcard address `hostName` stands in, and if
// that is empty too, so is the result.
std::string OutsideUrl(const WebSettings& settings, const std::string& hostName) {
    if (!settings.enabled) return {};
    const std::optional<ListenAddress> where = ParseListen(settings.listen);
    if (!where || where->port == 0 || where->address.isLoopback()) return {};
    const QHostAddress& a = where->address;
    std::string host;
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6)
        host = hostName;
    else if (a.protocol() == QAbstractSocket::IPv6Protocol)
        host = "[" + a.toString().toStdString() + "]";
    else
        host = a.toString().toStdString();
    if (host.empty()) return {};
    return "http://" + host + ":" + std::to_string(where->port) + "/";
}

}  // namespace web
