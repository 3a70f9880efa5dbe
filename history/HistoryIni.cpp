#include "HistoryIni.h"

HistorySettings ReadHistorySettings(const IniFile& ini) {
    HistorySettings s;
    s.enabled = ini.readBool(kHistorySection, "Enabled", true);
    const long days = ini.readInteger(kHistorySection, "KeepDays", kDefaultKeepDays);
    if (days < 1) {
        s.keepDays = kDefaultKeepDays;
    } else {
        s.keepDays = days > kMaxKeepDays ? kMaxKeepDays : static_cast<int>(days);
    }
    return s;
}
