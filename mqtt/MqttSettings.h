// Section `Mqtt` of Konfiguracja.ini: the broker the station's readings go
// to, how to sign in there, and the topics they are published under.
#pragma once

#include <string>

#include "IniFile.h"

namespace mqtt {

inline constexpr int kPlainPort = 1883;
inline constexpr int kTlsPort = 8883;

struct MqttSettings {
    bool enabled = false;
    std::string host;
    int port = kPlainPort;
    bool tls = false;
    std::string caFile;          // "" for the system's certificates
    std::string user;            // "" signs in without a name
    std::string storedPassword;  // as stored: only an "enc1:" form is ever used
    std::string topic;           // prefix of every topic, without a trailing "/"
    bool discovery = true;
    std::string discoveryPrefix = "homeassistant";
    std::string station;  // the host name reduced to [A-Za-z0-9_-]
    // The web page's address for Home Assistant's device page, where the
    // page listens beyond loopback; "" for none. Not read from section Mqtt:
    // the feeds' wiring gives it.
    std::string pageUrl;
};

// Reads the section; `hostName` names the station (the machine's host name)
// in the default topic and the discovery ids.
MqttSettings ReadMqttSettings(const IniFile& ini, const std::string& hostName);

// Why the settings cannot be used ("" when they can): no host, or a topic
// prefix that holds an MQTT wildcard.
std::string SettingsProblem(const MqttSettings& settings);

// True for "localhost", "ip6-localhost", 127.0.0.0/8 and ::1.
bool IsLoopbackHost(const std::string& host);

// Every character outside [A-Za-z0-9_-] becomes "_".
std::string ReduceName(const std::string& text);

// True when `text` is not empty and holds only [A-Za-z0-9_-].
bool IsPlainName(const std::string& text);

}  // namespace mqtt
