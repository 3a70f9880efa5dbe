#include "MqttSettings.h"

#include <QHostAddress>
#include <QString>

namespace mqtt {

namespace {

bool Plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::string WithoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string ReduceName(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (!Plain(c)) c = '_';
    return out;
}

bool IsPlainName(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!Plain(c)) return false;
    return true;
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "ip6-localhost" || host == "localhost.localdomain")
        return true;
    QString text = QString::fromStdString(host);
    if (text.startsWith(u'[') && text.endsWith(u']')) text = text.mid(1, text.size() - 2);
    const QHostAddress address(text);
    return !address.isNull() && address.isLoopback();
}

MqttSettings ReadMqttSettings(const IniFile& ini, const std::string& hostName) {
    MqttSettings s;
    s.enabled = ini.readBool(kSection, "Enabled", false);
    s.host = ini.readString(kSection, "Host", "");
    s.tls = ini.readBool(kSection, "TLS", !IsLoopbackHost(s.host));
    s.port = static_cast<int>(
        ini.readInteger(kSection, "Port", s.tls ? kTlsPort : kPlainPort, 1, 65535));
    s.caFile = ini.readString(kSection, "CAFile", "");
    s.user = ini.readString(kSection, "User", "");
    s.storedPassword = ini.readString(kSection, "Password", "");
    s.station = ReduceName(hostName.empty() ? std::string("stacja") : hostName);
    s.topic = WithoutTrailingSlashes(ini.readString(kSection, "Topic", ""));
    if (s.topic.empty()) s.topic = "wiatrownik/" + s.station;
    s.discovery = ini.readBool(kSection, "Discovery", true);
    s.discoveryPrefix = WithoutTrailingSlashes(ini.readString(kSection, "DiscoveryPrefix", ""));
    if (s.discoveryPrefix.empty()) s.discoveryPrefix = "homeassistant";
    return s;
}

std::string SettingsProblem(const MqttSettings& s) {
    if (s.host.empty()) return "no Host in section Mqtt";
    for (const std::string* topic : {&s.topic, &s.discoveryPrefix})
        if (topic->find_first_of("+#") != std::string::npos ||
            topic->find('\0') != std::string::npos)
            return "the topic \"" + *topic + "\" holds a wildcard (+ or #)";
    return {};
}

}  // namespace mqtt
