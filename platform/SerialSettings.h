// The serial port's basic settings and their store in "configport.ini".
#pragma once

#include <string>

// The custom rates a port is run at.
inline constexpr int kMinCustomBaudRate = 50;
inline constexpr int kMaxCustomBaudRate = 4'000'000;

struct SerialSettings {
    std::string port = "COM1";
    std::string baudRate = "9600";  // one of kBaudRates
    int customBaudRate = 9600;      // used when baudRate is "Custom"
    std::string stopBits = "1";
    std::string dataBits = "8";
    std::string parity = "None";
    std::string flowControl = "None";

    // Bits per second the settings stand for; a custom rate outside
    // kMinCustomBaudRate..kMaxCustomBaudRate stands for 9600.
    int bitsPerSecond() const;
    bool operator==(const SerialSettings&) const = default;
};

// Value lists of the stored keys, in the order the settings dialog offers them.
extern const char* const kBaudRates[16];
extern const char* const kStopBits[3];
extern const char* const kDataBits[4];
extern const char* const kParities[5];
extern const char* const kFlowControls[4];

// Path of "configport.ini" in the current directory.
std::string ConfigPortPath();

// Loads section `Serial` of the file into `settings`. Each missing key keeps
// the value it had; a value outside its list falls back as the port
// component does (BaudRate 9600, StopBits 1, DataBits 8, Parity None,
// FlowControl Custom). Matching ignores letter case.
void LoadSerialSettings(const std::string& path, SerialSettings& settings);

// Writes every key of section `Serial` (CustomBaudRate only for "Custom").
// Throws EIniFileException when the file cannot be written.
void StoreSerialSettings(const std::string& path, const SerialSettings& settings);

// Device path for a port name: "COMn" is /dev/ttyS<n-1>, a name starting
// with "/" is a path, anything else is taken under /dev/.
std::string PortDevicePath(const std::string& portName);
