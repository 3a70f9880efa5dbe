// Basic serial settings, their value lists and "configport.ini".
#include "SerialSettings.h"

#include <strings.h>

#include <filesystem>

#include "IniFile.h"

const char* const kBaudRates[16] = {"Custom", "110",    "300",    "600",   "1200",  "2400",
                                    "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                    "57600",  "115200", "128000", "256000"};
const char* const kStopBits[3] = {"1", "1.5", "2"};
const char* const kDataBits[4] = {"5", "6", "7", "8"};
const char* const kParities[5] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const kFlowControls[4] = {"Hardware", "Software", "None", "Custom"};

namespace {

constexpr const char* kSection = "Serial";

// The list's own spelling of `value`, or `fallback` when it is not listed.
template <std::size_t N>
std::string Pick(const char* const (&list)[N], const std::string& value, const char* fallback) {
    for (const char* item : list)
        if (strcasecmp(item, value.c_str()) == 0) return item;
    return fallback;
}

}  // namespace

int SerialSettings::bitsPerSecond() const {
    if (strcasecmp(baudRate.c_str(), "Custom") == 0)
        return customBaudRate >= kMinCustomBaudRate && customBaudRate <= kMaxCustomBaudRate
                   ? customBaudRate
                   : 9600;
    return std::atoi(baudRate.c_str());
}

std::string ConfigPortPath() {
    return (std::filesystem::current_path() / "configport.ini").string();
}

void LoadSerialSettings(const std::string& path, SerialSettings& s) {
    IniFile ini(path);
    const std::string missing = "\x01";
    auto get = [&](const char* key) { return ini.readString(kSection, key, missing); };
    if (auto v = get("Port"); v != missing) s.port = v;
    if (auto v = get("BaudRate"); v != missing) s.baudRate = Pick(kBaudRates, v, "9600");
    // A rate the port cannot run at falls back to 9600, so the pauses timed
    // from it stay sane.
    if (auto v = get("CustomBaudRate"); v != missing)
        s.customBaudRate = static_cast<int>(ini.readInteger(
            kSection, "CustomBaudRate", 9600, kMinCustomBaudRate, kMaxCustomBaudRate));
    if (auto v = get("StopBits"); v != missing) s.stopBits = Pick(kStopBits, v, "1");
    if (auto v = get("DataBits"); v != missing) s.dataBits = Pick(kDataBits, v, "8");
    if (auto v = get("Parity"); v != missing) s.parity = Pick(kParities, v, "None");
    if (auto v = get("FlowControl"); v != missing) s.flowControl = Pick(kFlowControls, v, "Custom");
}

void StoreSerialSettings(const std::string& path, const SerialSettings& s) {
    IniFile ini(path);
    ini.writeString(kSection, "Port", s.port);
    ini.writeString(kSection, "BaudRate", s.baudRate);
    if (strcasecmp(s.baudRate.c_str(), "Custom") == 0)
        ini.writeInteger(kSection, "CustomBaudRate", s.customBaudRate);
    ini.writeString(kSection, "StopBits", s.stopBits);
    ini.writeString(kSection, "DataBits", s.dataBits);
    ini.writeString(kSection, "Parity", s.parity);
    ini.writeString(kSection, "FlowControl", s.flowControl);
}

std::string PortDevicePath(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (name.size() > 3 && strncasecmp(name.c_str(), "COM", 3) == 0) {
        bool digits = true;
        for (std::size_t i = 3; i < name.size(); ++i)
            if (name[i] < '0' || name[i] > '9') digits = false;
        if (digits) {
            long n = std::atol(name.c_str() + 3);
            if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return "/dev/" + name;
}
