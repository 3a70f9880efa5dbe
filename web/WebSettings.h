// Section Web of Konfiguracja.ini: whether a copy with the serial link
// serves its web page, the address it listens on and the host names it
// answers to; and the check of a request's Host against them.
#pragma once

#include <QHostAddress>
#include <QList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile;

namespace web {

inline constexpr const char* kDefaultListen = "127.0.0.1:8089";

struct WebSettings {
    bool enabled = true;                  // Enabled
    std::string listen = kDefaultListen;  // Listen: "host:port", "[v6]:port"
    std::vector<std::string> hosts;       // Hosts: further names, lower case
};

WebSettings ReadWebSettings(const IniFile& ini);

struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
};

// "127.0.0.1:8089", "0.0.0.0:8089" (every IPv4 address), "[::]:8089"
// (IPv6 and IPv4), "[::1]:8089", "localhost:8089"; port 0 takes any free
// one. Nothing for anything else.
std::optional<ListenAddress> ParseListen(const std::string& text);

// The host of a Host header: without its port and IPv6 brackets, in lower
// case.
std::string HostPart(std::string_view header);

// Whether `host` (as HostPart gives it) names this page: "localhost", the
// listening address, one of `names`, a loopback address or an address of
// the PC (`own`, asked for only when `host` is an address that is none of
// the others).
bool HostAllowed(const std::string& host, const QHostAddress& listening,
                 const std::vector<std::string>& names,
                 const std::function<QList<QHostAddress>()>& own);

// The page's address as other machines open it: "http://<hostName>:<port>/"
// for a listener on every address, "http://<address>:<port>/" for one other
// than loopback; "" for a loopback-only listener, port 0, or a page not
// served.
std::string OutsideUrl(const WebSettings& settings, const std::string& hostName);

}  // namespace web
