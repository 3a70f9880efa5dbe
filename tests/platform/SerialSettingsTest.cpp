// "configport.ini": load and store of the basic port settings, port names.
#include <gtest/gtest.h>

#include <fstream>

#include "IniFile.h"
#include "SerialSettings.h"
#include "TempWorkDir.h"

// Writes small configport.ini files, loads them into SerialSettings and checks what each field
// becomes, then stores settings and reads the keys back. The file is written by its relative name
// and loaded through ConfigPortPath(), so a test makes its TempWorkDir before touching it. Port
// names and the bounds of custom rates are checked by tables of cases.
TEST(SerialSettings, OnlyPortGivesTheFormDefaults) {
    TempWorkDir dir;
    std::ofstream("configport.ini") << "[Serial]\nPort=COM7\n";
    SerialSettings s;
    LoadSerialSettings(ConfigPortPath(), s);
    EXPECT_EQ(s.port, "COM7");
    EXPECT_EQ(s.bitsPerSecond(), 9600);
    EXPECT_EQ(s.dataBits, "8");
    EXPECT_EQ(s.stopBits, "1");
    EXPECT_EQ(s.parity, "None");
    EXPECT_EQ(s.flowControl, "None");
}

TEST(SerialSettings, ValuesOutsideTheirListsFallBack) {
    TempWorkDir dir;
    // Section and key are in lower case here and must still be found. The values are in none of
    // the lists: most fall back to the defaults, but an unknown flow control becomes "Custom".
    std::ofstream("configport.ini") << "[serial]\nport=/dev/ttyUSB0\nBaudRate=12345\nStopBits=3\n"
                                       "DataBits=9\nParity=Weird\nFlowControl=Magic\n";
    SerialSettings s;
    // Set beforehand to show that a refused value gives the default 9600 and does not leave the
    // earlier rate standing.
    s.baudRate = "115200";
    LoadSerialSettings(ConfigPortPath(), s);
    EXPECT_EQ(s.port, "/dev/ttyUSB0");
    EXPECT_EQ(s.baudRate, "9600");
    EXPECT_EQ(s.stopBits, "1");
    EXPECT_EQ(s.dataBits, "8");
    EXPECT_EQ(s.parity, "None");
    EXPECT_EQ(s.flowControl, "Custom");
}

TEST(SerialSettings, ListValuesMatchWithoutCase) {
    TempWorkDir dir;
    std::ofstream("configport.ini") << "[Serial]\nBaudRate=custom\nCustomBaudRate=31250\n"
                                       "StopBits=1.5\nParity=even\nFlowControl=HARDWARE\n";
    SerialSettings s;
    LoadSerialSettings(ConfigPortPath(), s);
    // Loading replaces the file's spelling with that of the list, so "custom" becomes "Custom" and
    // later comparisons can be exact.
    EXPECT_EQ(s.baudRate, "Custom");
    EXPECT_EQ(s.bitsPerSecond(), 31250);
    EXPECT_EQ(s.stopBits, "1.5");
    EXPECT_EQ(s.parity, "Even");
    EXPECT_EQ(s.flowControl, "Hardware");
}

TEST(SerialSettings, StoreWritesEveryKeyAndCustomRateOnlyForCustom) {
    TempWorkDir dir;
    SerialSettings s;
    s.port = "COM3";
    StoreSerialSettings(ConfigPortPath(), s);
    IniFile ini(ConfigPortPath());
    // "-" is the answer for a missing key, which tells a key that was never written from one with
    // a real value.
    for (const char* key : {"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"})
        EXPECT_NE(ini.readString("Serial", key, "-"), "-") << key;
    EXPECT_EQ(ini.readString("Serial", "CustomBaudRate", "-"), "-");
    EXPECT_EQ(ini.readString("Serial", "Port", ""), "COM3");

    s.baudRate = "Custom";
    s.customBaudRate = 250000;
    StoreSerialSettings(ConfigPortPath(), s);
    // The same IniFile object, made before the second store, must give the newly written rate.
    EXPECT_EQ(ini.readString("Serial", "CustomBaudRate", "-"), "250000");
    SerialSettings back;
    LoadSerialSettings(ConfigPortPath(), back);
    EXPECT_EQ(back, s);
}

TEST(SerialSettings, PortNamesMapToDevices) {
    // COM names count from 1 and ttyS devices from 0, so COM12 is ttyS11. COM0 and COMX have no
    // such counterpart and are treated like any bare name, with /dev/ put in front; a full path
    // stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},      {"COM12", "/dev/ttyS11"},     {"com3", "/dev/ttyS2"},
        {"ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/4", "/dev/pts/4"}, {"COMX", "/dev/COMX"},
        {"COM0", "/dev/COM0"},
    };
    for (auto [name, path] : cases) EXPECT_EQ(PortDevicePath(name), path) << name;
}

// Both bounds are valid rates: 50 and 4000000 pass, 49 and 4000001 give 9600. Hexadecimal is read
// as a number, as 0x7A120 = 500000 shows; 0x2580 is 9600 itself, so that row would look the same
// if it were refused. Numbers too large for 64 bits and plain words fall back as well.
TEST(SerialSettings, CustomRatesThePortCannotRunAtFallBackTo9600) {
    const struct {
        const char* stored;
        int expected;
    } cases[] = {
        {"50", 50},
        {"4000000", 4000000},
        {"49", 9600},
        {"1", 9600},
        {"0", 9600},
        {"-9600", 9600},
        {"4000001", 9600},
        {"2147483647", 9600},
        {"0x2580", 9600},
        {"0x7A120", 500000},
        {"99999999999999999999", 9600},
        {"-9223372036854775808", 9600},
        {"fast", 9600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempWorkDir dir;
        std::ofstream("configport.ini")
            << "[Serial]\nBaudRate=Custom\nCustomBaudRate=" << c.stored << "\n";
        SerialSettings s;
        s.customBaudRate = 31250;  // not kept: a stored value that is no rate is no rate
        LoadSerialSettings(ConfigPortPath(), s);
        EXPECT_EQ(s.bitsPerSecond(), c.expected);
    }
    // A rate set elsewhere (the dialog) is held to the same bounds.
    SerialSettings s;
    s.baudRate = "Custom";
    s.customBaudRate = 1;
    // Nothing was loaded here, so bitsPerSecond() has to apply the bounds itself.
    EXPECT_EQ(s.bitsPerSecond(), 9600);
}
