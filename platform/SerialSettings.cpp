// Basic serial settings, their value lists and "configport.ini".
#include "SerialSettings.h"

#include <strings.h>

#include <filesystem>

#include "IniFile.h"
#include "Settings.h"

// The first entry is the only one that is not a number, so "Custom" must be tested for before an
// entry is converted with atoi.
const char* const kBaudRates[16] = {"Custom", "110",    "300",    "600",   "1200",  "2400",
                                    "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                    "57600",  "115200", "128000", "256000"};
const char* const kStopBits[3] = {"1", "1.5", "2"};
const char* const kDataBits[4] = {"5", "6", "7", "8"};
const char* const kParities[5] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const kFlowControls[4] = {"Hardware", "Software", "None", "Custom"};

namespace {

constexpr const char* kSection = settings::kSerialPort.section;

// The list's own spelling of `value`, or `fallback` when it is not listed.
template <std::size_t N>
std::string Pick(const char* const (&list)[N], const std::string& value, const char* fallback) {
    // Returning the list's item rather than the input normalises the case: "none" in the file
    // becomes "None", so later exact comparisons of settings hold.
    for (const char* item : list)
        if (strcasecmp(item, value.c_str()) == 0) return item;
    return fallback;
}

}  // namespace

// "115200" gives 115200. "Custom" with 250000 gives 250000, while "Custom" with 49 gives 9600. The
// last line relies on baudRate being an entry of kBaudRates: atoi returns 0 for text that does not
// start with a number.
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
    // Passed as the default of each read, this marker tells an absent key from one that is
    // present, so the caller's value is overwritten only when the file has something to say. For
    // CustomBaudRate the text read serves only as that presence test; the number comes from a
    // second read that applies the key's bounds.
    const std::string missing = "\x01";
    auto get = [&](const char* key) { return ini.readString(kSection, key, missing); };
    if (auto v = get(settings::kSerialPort.name); v != missing) s.port = v;
    if (auto v = get(settings::kBaudRate.name); v != missing)
        s.baudRate = Pick(kBaudRates, v, "9600");
    // A rate the port cannot run at falls back to 9600, so the pauses timed
    // from it stay sane.
    if (auto v = get(settings::kCustomBaudRate.name); v != missing)
        s.customBaudRate = static_cast<int>(settings::Number(ini, settings::kCustomBaudRate));
    if (auto v = get(settings::kStopBits.name); v != missing) s.stopBits = Pick(kStopBits, v, "1");
    if (auto v = get(settings::kDataBits.name); v != missing) s.dataBits = Pick(kDataBits, v, "8");
    if (auto v = get(settings::kParity.name); v != missing) s.parity = Pick(kParities, v, "None");
    // The fallback differs from the struct's initial "None": a fresh SerialSettings keeps "None"
    // when the key is absent, but an unlisted value turns it into "Custom".
    if (auto v = get(settings::kFlowControl.name); v != missing)
        s.flowControl = Pick(kFlowControls, v, "Custom");
}

// The values are gathered first and handed over together. All these keys share one section and
// stand next to each other, so SetTexts passes them on in a single writeStrings call.
void StoreSerialSettings(const std::string& path, const SerialSettings& s) {
    std::vector<std::pair<settings::Key, std::string>> values = {{settings::kSerialPort, s.port},
                                                                 {settings::kBaudRate, s.baudRate}};
    // With a listed rate, customBaudRate is left out of the write, so its value in `s` does not
    // reach the file.
    if (strcasecmp(s.baudRate.c_str(), "Custom") == 0)
        values.emplace_back(settings::kCustomBaudRate, std::to_string(s.customBaudRate));
    values.insert(values.end(), {{settings::kStopBits, s.stopBits},
                                 {settings::kDataBits, s.dataBits},
                                 {settings::kParity, s.parity},
                                 {settings::kFlowControl, s.flowControl}});
    settings::SetTexts(IniFile(path), values);
}

// "COM3" becomes /dev/ttyS2 and "ttyUSB0" becomes /dev/ttyUSB0. "COM0" has no port below it and
// "COM" has no number, so both are simply put under /dev/.
std::string PortDevicePath(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (name.size() > 3 && strncasecmp(name.c_str(), "COM", 3) == 0) {
        bool digits = true;
        // Every character after "COM" must be a digit, since atol stops quietly at the first other
        // one: "COM3x" would otherwise be taken for COM3.
        for (std::size_t i = 3; i < name.size(); ++i)
            if (name[i] < '0' || name[i] > '9') digits = false;
        if (digits) {
            long n = std::atol(name.c_str() + 3);
            if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return "/dev/" + name;
}
