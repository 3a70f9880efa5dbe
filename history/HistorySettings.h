// Settings of the station history (section History of Konfiguracja.ini).
#pragma once

// The defaults are the settings table's (platform/Settings.h, checked
// there); the history itself does not link the INI seam.
inline constexpr const char* kHistorySection = "History";
inline constexpr int kDefaultKeepDays = 30;
// Longer spans are cut to this, so the age limit in seconds cannot overflow.
inline constexpr int kMaxKeepDays = 36500;
inline constexpr int kMaxArchiveYears = 100;

struct HistorySettings {
    bool enabled = true;              // Enabled: 0 turns recording and log answers off
    int keepDays = kDefaultKeepDays;  // KeepDays: samples older than this are removed
    int archiveYears = 0;  // ArchiveYears: ten-minute rows older than this go; 0 keeps them

    bool operator==(const HistorySettings&) const = default;
};
