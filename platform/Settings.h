// Every setting of the program in one table: which file, section and key,
// of what kind, its default and its bounds. Everything that reads or
// writes a setting does it through this table and the accessors below,
// which open the file at every call (nothing is cached: a change made by
// hand counts at the next read). README.md's settings tables list the same
// keys with the same defaults; a test holds them to it.
#pragma once

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "IniFile.h"

namespace settings {

enum class File {
    Program,  // ./Konfiguracja.ini
    Port,     // ./configport.ini
};

enum class Kind {
    Flag,    // 1/0 (any number; non-zero is true)
    Number,  // an integer within [min, max]; outside counts as missing
    Text,
};

struct Key {
    File file;
    const char* section;
    const char* name;
    Kind kind;
    long number = 0;         // the default of a flag (0/1) or a number
    const char* text = "";   // the default of a text
    bool hasDefault = true;  // false: missing means "not set" (number 0, text "")
    long min = 0;            // bounds of a number
    long max = 0;
};

// Konfiguracja.ini, section Main.
inline constexpr Key kHc12{File::Program, "Main", "HC12", Kind::Flag, 0};
inline constexpr Key kPathToDataMaps{File::Program, "Main", "PathToDataMaps",
                                     Kind::Text,    0,      "maps/"};
inline constexpr Key kReconnectSeconds{
    File::Program, "Main", "ReconnectSeconds", Kind::Number, 5, "", true, 0, 3600};

// Konfiguracja.ini, section Account (the XMPP account). New keys of the
// account go here.
inline constexpr Key kServer{File::Program, "Account", "Server", Kind::Text, 0, "jabber.org"};
// Not set: the SRV records of the domain decide the port.
inline constexpr Key kPort{File::Program, "Account", "Port", Kind::Number, 0, "", false, 1, 65535};
inline constexpr Key kDomain{File::Program, "Account", "Domain", Kind::Text, 0, "", false};
inline constexpr Key kTls{File::Program, "Account", "TLS", Kind::Flag, 1};
inline constexpr Key kCaFile{File::Program, "Account", "CAFile", Kind::Text, 0, "", false};
inline constexpr Key kUser{File::Program, "Account", "User", Kind::Text, 0, "tarvel"};
inline constexpr Key kPassword{File::Program, "Account", "Password", Kind::Text, 0, "", false};
inline constexpr Key kAllowedClients{File::Program, "Account", "AllowedClients", Kind::Text, 0, "",
                                     false};
inline constexpr Key kAllowPlainPassword{File::Program, "Account", "AllowPlainPassword", Kind::Flag,
                                         0};
inline constexpr Key kSignInSeconds{
    File::Program, "Account", "SignInSeconds", Kind::Number, 30, "", true, 1, 3600};

// Konfiguracja.ini, section History.
inline constexpr Key kHistoryEnabled{File::Program, "History", "Enabled", Kind::Flag, 1};
inline constexpr Key kKeepDays{File::Program, "History", "KeepDays",
                               Kind::Number,  30,        "",
                               true,          1,         std::numeric_limits<long>::max()};
inline constexpr Key kArchiveYears{File::Program, "History", "ArchiveYears",
                                   Kind::Number,  0,         "",
                                   true,          0,         std::numeric_limits<long>::max()};

// Konfiguracja.ini, section Chart.
inline constexpr Key kChartUrl{File::Program, "Chart", "url",
                               Kind::Text,    0,       "http://127.0.0.1:8088/chart/remote-temp/"};

// Konfiguracja.ini, section Web (the web page of a copy with the serial
// link).
inline constexpr Key kWebEnabled{File::Program, "Web", "Enabled", Kind::Flag, 1};
inline constexpr Key kWebListen{File::Program, "Web", "Listen", Kind::Text, 0, "127.0.0.1:8089"};
inline constexpr Key kWebHosts{File::Program, "Web", "Hosts", Kind::Text, 0, "", false};

// New sections (Mqtt ...) get a block of their own here, and their keys a
// line in Table() and in README.md.

// Konfiguracja.ini, section Mqtt (the MQTT feed). Port, TLS and Topic have
// defaults that depend on other keys (1883 or 8883 by TLS, TLS by whether
// the host is this machine, the topic by the host name): the feed's
// settings reader works them out.
inline constexpr Key kMqttEnabled{File::Program, "Mqtt", "Enabled", Kind::Flag, 0};
inline constexpr Key kMqttHost{File::Program, "Mqtt", "Host", Kind::Text, 0, "", false};
inline constexpr Key kMqttPort{File::Program, "Mqtt", "Port", Kind::Number, 0, "", false, 1, 65535};
inline constexpr Key kMqttTls{File::Program, "Mqtt", "TLS", Kind::Flag, 0, "", false};
inline constexpr Key kMqttCaFile{File::Program, "Mqtt", "CAFile", Kind::Text, 0, "", false};
inline constexpr Key kMqttUser{File::Program, "Mqtt", "User", Kind::Text, 0, "", false};
inline constexpr Key kMqttPassword{File::Program, "Mqtt", "Password", Kind::Text, 0, "", false};
inline constexpr Key kMqttTopic{File::Program, "Mqtt", "Topic", Kind::Text, 0, "", false};
inline constexpr Key kMqttDiscovery{File::Program, "Mqtt", "Discovery", Kind::Flag, 1};
inline constexpr Key kMqttDiscoveryPrefix{File::Program, "Mqtt", "DiscoveryPrefix",
                                          Kind::Text,    0,      "homeassistant"};

// Konfiguracja.ini, section Alarms (the alarms; each alarm itself is a
// section of Alarmy.ini).
inline constexpr Key kAlarmsStationLostSeconds{
    File::Program, "Alarms", "StationLostSeconds", Kind::Number, 120, "", true, 0, 86400};
inline constexpr Key kAlarmsRecords{File::Program, "Alarms", "Records", Kind::Flag, 1};
inline constexpr Key kAlarmsNotify{File::Program, "Alarms", "Notify", Kind::Text, 0, "", false};
inline constexpr Key kAlarmsCheckSeconds{
    File::Program, "Alarms", "CheckSeconds", Kind::Number, 10, "", true, 1, 3600};
// How often a watcher (--watch) asks the serving copy it watches; it tells
// kAlarmsNotify when that copy has been quiet kAlarmsStationLostSeconds.
inline constexpr Key kWatchSeconds{
    File::Program, "Alarms", "WatchSeconds", Kind::Number, 8, "", true, 1, 3600};

// Konfiguracja.ini, section Station: where the station stands (metres
// above sea level, degrees north and east, decimals with a point); read
// through ReadStationLocation (StationLocation.h). Not set: not known.
inline constexpr Key kAltitude{File::Program, "Station", "Altitude", Kind::Text, 0, "", false};
inline constexpr Key kLatitude{File::Program, "Station", "Latitude", Kind::Text, 0, "", false};
inline constexpr Key kLongitude{File::Program, "Station", "Longitude", Kind::Text, 0, "", false};

// Konfiguracja.ini, section Derived: the values computed from the
// readings, each where its inputs are on the data maps.
inline constexpr Key kDerivedDew{File::Program, "Derived", "dew", Kind::Flag, 1};
inline constexpr Key kDerivedFeels{File::Program, "Derived", "feels", Kind::Flag, 1};
inline constexpr Key kDerivedSlp{File::Program, "Derived", "slp", Kind::Flag, 1};
inline constexpr Key kDerivedPtend{File::Program, "Derived", "ptend", Kind::Flag, 1};
inline constexpr Key kDerivedRain{File::Program, "Derived", "rain", Kind::Flag, 1};

// Konfiguracja.ini, sections Upload.WU, Upload.PWSweather, Upload.WOW,
// Upload.Windy and Upload.CWOP (the uploads to the weather networks). An
// IntervalSeconds below the network's own minimum counts as that minimum
// (upload/UploadSettings.h).
#define WIATROWNIK_UPLOAD_KEYS(prefix, section, interval)                                          \
    inline constexpr Key prefix##Enabled{File::Program, section, "Enabled", Kind::Flag, 0};        \
    inline constexpr Key prefix##StationId{File::Program, section, "StationId", Kind::Text, 0, "", \
                                           false};                                                 \
    inline constexpr Key prefix##Key{File::Program, section, "Key", Kind::Text, 0, "", false};     \
    inline constexpr Key prefix##Interval{                                                         \
        File::Program, section, "IntervalSeconds", Kind::Number, interval, "", true, 1, 86400};    \
    inline constexpr Key prefix##CaFile{File::Program, section, "CAFile", Kind::Text, 0, "", false};
WIATROWNIK_UPLOAD_KEYS(kWu, "Upload.WU", 60)
WIATROWNIK_UPLOAD_KEYS(kPws, "Upload.PWSweather", 60)
WIATROWNIK_UPLOAD_KEYS(kWow, "Upload.WOW", 300)
WIATROWNIK_UPLOAD_KEYS(kWindy, "Upload.Windy", 300)
WIATROWNIK_UPLOAD_KEYS(kCwop, "Upload.CWOP", 300)
#undef WIATROWNIK_UPLOAD_KEYS
inline constexpr Key kWuUrl{
    File::Program,
    "Upload.WU",
    "Url",
    Kind::Text,
    0,
    "https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php"};
inline constexpr Key kPwsUrl{File::Program,
                             "Upload.PWSweather",
                             "Url",
                             Kind::Text,
                             0,
                             "https://pwsupdate.pwsweather.com/api/v1/submitwx"};
inline constexpr Key kWowUrl{File::Program,
                             "Upload.WOW",
                             "Url",
                             Kind::Text,
                             0,
                             "https://wow.metoffice.gov.uk/automaticreading"};
inline constexpr Key kWindyUrl{File::Program,
                               "Upload.Windy",
                               "Url",
                               Kind::Text,
                               0,
                               "https://stations.windy.com/api/v2/observation/update"};
inline constexpr Key kCwopHost{File::Program,  "Upload.CWOP", "Host", Kind::Text, 0,
                               "cwop.aprs.net"};
inline constexpr Key kCwopPort{
    File::Program, "Upload.CWOP", "Port", Kind::Number, 14580, "", true, 1, 65535};

// Konfiguracja.ini, section Publish: the PubSub feed (the node's default
// depends on the host name: the feed's settings reader works it out).
inline constexpr Key kPublishEnabled{File::Program, "Publish", "Enabled", Kind::Flag, 0};
inline constexpr Key kPublishService{File::Program, "Publish", "Service", Kind::Text, 0, "", false};
inline constexpr Key kPublishNode{File::Program, "Publish", "Node", Kind::Text, 0, "", false};
inline constexpr Key kPublishAccess{File::Program, "Publish", "Access", Kind::Text, 0, "whitelist"};
inline constexpr Key kPublishSubscribers{File::Program, "Publish", "Subscribers", Kind::Text, 0, "",
                                         false};
inline constexpr Key kPublishMinIntervalMs{
    File::Program, "Publish", "MinIntervalMs", Kind::Number, 1000, "", true, 100, 3600000};
inline constexpr Key kPublishWebSocket{File::Program, "Publish", "WebSocket", Kind::Text, 0, "",
                                       false};
inline constexpr Key kPublishVisitorDomain{
    File::Program, "Publish", "VisitorDomain", Kind::Text, 0, "", false};

// configport.ini, section Serial (the port's basic settings; the values'
// lists and fallbacks are SerialSettings').
inline constexpr Key kSerialPort{File::Port, "Serial", "Port", Kind::Text, 0, "COM1"};
inline constexpr Key kBaudRate{File::Port, "Serial", "BaudRate", Kind::Text, 0, "9600"};
inline constexpr Key kCustomBaudRate{File::Port, "Serial", "CustomBaudRate", Kind::Number, 9600, "",
                                     true,       50,       4000000};
inline constexpr Key kStopBits{File::Port, "Serial", "StopBits", Kind::Text, 0, "1"};
inline constexpr Key kDataBits{File::Port, "Serial", "DataBits", Kind::Text, 0, "8"};
inline constexpr Key kParity{File::Port, "Serial", "Parity", Kind::Text, 0, "None"};
inline constexpr Key kFlowControl{File::Port, "Serial", "FlowControl", Kind::Text, 0, "None"};

// Every key above, file by file, section by section.
const std::vector<Key>& Table();

// The default as README.md shows it: the number, the text, or "" for none.
std::string DefaultText(const Key& key);

// The file a key lives in, in the current working directory.
std::string PathOf(File file);

// Reads through an open file (a test's, or several keys of one file).
bool Flag(const IniFile& ini, const Key& key);
long Number(const IniFile& ini, const Key& key);  // 0 when missing without a default
std::string Text(const IniFile& ini, const Key& key);
void SetFlag(const IniFile& ini, const Key& key, bool value);
void SetNumber(const IniFile& ini, const Key& key, long value);
void SetText(const IniFile& ini, const Key& key, const std::string& value);
// Several keys in one rewrite a section (the values as the file spells
// them: a number or a flag as its digits).
void SetTexts(const IniFile& ini, const std::vector<std::pair<Key, std::string>>& values);

// The same, opening the key's own file at every call.
bool Flag(const Key& key);
long Number(const Key& key);
std::string Text(const Key& key);
void SetFlag(const Key& key, bool value);
void SetText(const Key& key, const std::string& value);

}  // namespace settings
