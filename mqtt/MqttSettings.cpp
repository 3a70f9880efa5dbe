/*
 * Turns one section of the INI file into an MqttSettings, filling gaps with defaults that build on
 * values read earlier: the host decides the TLS default, TLS the port default, and the host name
 * the default topic. The order of the reads therefore matters. ReadMqttSettings() reports no
 * problem itself; SettingsProblem() judges the finished struct separately.
 */
#include "MqttSettings.h"

#include <QHostAddress>
#include <QString>

#include "Settings.h"

namespace mqtt {

namespace {

bool Plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// "dom/wiatr//" becomes "dom/wiatr"; a text of slashes alone becomes empty, which
// ReadMqttSettings() then replaces with its default.
std::string WithoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string ReduceName(const std::string& text) {
    std::string out = text;
    // Works byte by byte, so a two-byte UTF-8 letter gives two underscores, and different names
    // can end up alike: "a.b" and "a b" both become "a_b".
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
    // QHostAddress takes an IPv6 address without brackets, so "[::1]" is cut to "::1" first. No
    // name is looked up: any other host name gives a null address and counts as not loopback.
    if (text.startsWith(u'[') && text.endsWith(u']')) text = text.mid(1, text.size() - 2);
    const QHostAddress address(text);
    return !address.isNull() && address.isLoopback();
}

MqttSettings ReadMqttSettings(const IniFile& ini, const std::string& hostName) {
    using namespace settings;
    MqttSettings s;
    s.enabled = Flag(ini, kMqttEnabled);
    s.host = Text(ini, kMqttHost);
    // Needs s.host already read. With neither key set, "localhost" gives no TLS and port 1883,
    // another host TLS and port 8883. A port out of range falls back to that default rather than
    // to the nearest bound.
    s.tls = ini.readBool(kMqttTls.section, kMqttTls.name, !IsLoopbackHost(s.host));
    s.port = static_cast<int>(ini.readInteger(kMqttPort.section, kMqttPort.name,
                                              s.tls ? kTlsPort : kPlainPort, kMqttPort.min,
                                              kMqttPort.max));
    s.caFile = Text(ini, kMqttCaFile);
    s.user = Text(ini, kMqttUser);
    s.storedPassword = Text(ini, kMqttPassword);
    s.station = ReduceName(hostName.empty() ? std::string("stacja") : hostName);
    s.topic = WithoutTrailingSlashes(Text(ini, kMqttTopic));
    if (s.topic.empty()) s.topic = "wiatrownik/" + s.station;
    s.discovery = Flag(ini, kMqttDiscovery);
    s.discoveryPrefix = WithoutTrailingSlashes(Text(ini, kMqttDiscoveryPrefix));
    if (s.discoveryPrefix.empty()) s.discoveryPrefix = kMqttDiscoveryPrefix.text;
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
