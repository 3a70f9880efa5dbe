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

}  // namespace web
