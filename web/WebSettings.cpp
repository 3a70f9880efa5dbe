#include "WebSettings.h"

#include "IniFile.h"
#include "Settings.h"

namespace web {

WebSettings ReadWebSettings(const IniFile& ini) {
    WebSettings s;
    s.enabled = settings::Flag(ini, settings::kWebEnabled);
    s.listen = settings::Text(ini, settings::kWebListen);
    if (s.listen.empty()) s.listen = kDefaultListen;
    return s;
}

std::optional<ListenAddress> ParseListen(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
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
    if (!out.address.setAddress(QString::fromStdString(host)) ||
        out.address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return out;
}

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
