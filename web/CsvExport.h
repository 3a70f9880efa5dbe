// The history export /history.csv: a day range read from the history in
// parts of bounded size as the client takes them, never built in memory.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>

#include "StationHistory.h"
#include "WebFormat.h"

namespace web {

// The local days from..to (both inclusive) of a request, as times; nothing
// for a date that is not YYYY-MM-DD, a range that runs backwards or one
// longer than kMaxCsvDays.
struct DayRange {
    std::int64_t from = 0;
    std::int64_t to = 0;  // the last second of the last day
};
inline constexpr int kMaxCsvDays = 3700;
std::optional<DayRange> ParseDayRange(const std::string& from, const std::string& to);

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

// Gives the CSV in parts: the header line first, then rows.
class CsvExport {
  public:
    // `history` may be null: only the header line then.
    CsvExport(StationHistory* history, DayRange range, std::string kind);
    // The next part into `out`; false when nothing follows.
    bool next(QByteArray& out);

  private:
    StationHistory* history_;
    DayRange range_;
    std::string kind_;
    IsoClock clock_;
    std::optional<HistoryRow> last_;
    bool started_ = false;
};

}  // namespace web
