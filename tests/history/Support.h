// Shared pieces of the history tests: local times, a history in a fresh
// temporary directory with settings the test changes, and a look into the
// database file from a connection of the test's own.
#pragma once

#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StationHistory.h"

// Seconds since the epoch of a local date and time.
std::int64_t Local(int year, int month, int day, int hour, int minute, int second = 0);

// 10:00 local time on a plain day.
inline const std::int64_t kBase = Local(2024, 3, 5, 10, 0);

std::vector<Sample> Temp(float value);

class HistoryDir {
  public:
    HistoryDir();
    std::unique_ptr<StationHistory> open();
    QString path() const { return dir_.path(); }
    QString file() const;

    HistorySettings settings;

  private:
    QTemporaryDir dir_;
};

// Rows in the samples table of the file, or -1 when it cannot be read.
int CountSamples(const QString& file);
// Rows of one kind at one time.
int CountSamples(const QString& file, const std::string& kind, std::int64_t time);
