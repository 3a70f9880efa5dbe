// Section Web of Konfiguracja.ini: whether a copy with the serial link
// serves its web page, and the address it listens on.
#pragma once

#include <QHostAddress>
#include <optional>
#include <string>

class IniFile;

namespace web {

inline constexpr const char* kDefaultListen = "127.0.0.1:8089";

struct WebSettings {
    bool enabled = true;                  // Enabled
    std::string listen = kDefaultListen;  // Listen: "host:port", "[v6]:port"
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

// The page's address as other machines open it: "http://<hostName>:<port>/"
// for a listener on every address, "http://<address>:<port>/" for one other
// than loopback; "" for a loopback-only listener, port 0, or a page not
// served.
std::string OutsideUrl(const WebSettings& settings, const std::string& hostName);

}  // namespace web
