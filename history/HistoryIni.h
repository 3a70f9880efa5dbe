// Reads section History of an INI file.
#pragma once

#include "HistorySettings.h"
#include "IniFile.h"

// Enabled (default 1) and KeepDays (default 30). A KeepDays that is not a
// number, or below 1, gives the default; a very large one is cut to
// kMaxKeepDays.
HistorySettings ReadHistorySettings(const IniFile& ini);
