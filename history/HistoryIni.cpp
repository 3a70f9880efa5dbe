/*
 * Turns the History section into a HistorySettings value, taking each setting through the shared
 * settings table and cutting the two durations to their upper limits.
 */
#include "HistoryIni.h"

#include "Settings.h"

static_assert(kDefaultKeepDays == settings::kKeepDays.number, "the settings table's default");

HistorySettings ReadHistorySettings(const IniFile& ini) {
    HistorySettings s;
    s.enabled = settings::Flag(ini, settings::kHistoryEnabled);
    // Below 1 or not a number counts as missing: the default.
    const long days = settings::Number(ini, settings::kKeepDays);
    // The comparison is made as long, before narrowing to int.
    s.keepDays = days > kMaxKeepDays ? kMaxKeepDays : static_cast<int>(days);
    const long years = settings::Number(ini, settings::kArchiveYears);
    s.archiveYears = years > kMaxArchiveYears ? kMaxArchiveYears : static_cast<int>(years);
    return s;
}
