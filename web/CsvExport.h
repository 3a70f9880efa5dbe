// The history export /history.csv: a day range read from the history in
// parts of bounded size as the client takes them, never built in memory.
// Two layouts: long (a line per sample: time, kind, value) and wide (a line
// per minute with a column per value kind, for spreadsheets), each with a
// "," separator and a "." decimal point, or ";" and "," for a Polish one.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "StationFeed.h"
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

struct CsvFormat {
    bool wide = false;    // layout=wide
    bool polish = false;  // locale=pl: ";" between fields, decimal comma
    char separator() const { return polish ? ';' : ','; }
};

// The layout= and locale= of a request: "long" (or none) and "wide", "pl"
// or anything else for the default; nothing for another layout.
std::optional<CsvFormat> ParseCsvFormat(const std::optional<std::string>& layout,
                                        const std::optional<std::string>& locale);

// A CSV field: quoted when it holds the separator, a quote or a line break.
std::string CsvField(const std::string& text, char separator = ',');

// A column of the wide layout.
struct CsvColumn {
    std::string kind;
    std::string header;  // "caption sub-title [unit]"
};
// The columns of the wide layout: each kind of the data maps in page and
// entry order, named by the first entry of that kind; only `kind` when it
// is given (by its kind when the maps do not have it).
std::vector<CsvColumn> WideColumns(const std::vector<PageInfo>& pages, const std::string& kind);

// Gives the CSV in parts: the header line first, then rows.
class CsvExport {
  public:
    // At most this many samples are read for one part.
    static constexpr int kRowsPerPart = 1000;

    // `history` may be null: only the header line then. `columns` are the
    // wide layout's; kinds the history has in the range beyond them get a
    // column of their own, named by the kind, after them.
    CsvExport(StationHistory* history, DayRange range, std::string kind, CsvFormat format = {},
              std::vector<CsvColumn> columns = {});
    // The next part into `out`; false when nothing follows.
    bool next(QByteArray& out);

  private:
    void header(QByteArray& out);
    void appendTime(QByteArray& out, std::int64_t time);
    void appendValue(QByteArray& out, double value);
    void addToRow(const HistoryRow& row, QByteArray& out);
    void flushRow(QByteArray& out);

    StationHistory* history_;
    DayRange range_;
    std::string kind_;
    CsvFormat format_;
    std::vector<CsvColumn> columns_;
    std::map<std::string, std::size_t> columnOf_;
    IsoClock clock_;
    std::optional<HistoryRow> last_;
    bool started_ = false;
    // The samples of a minute come one after another: its time is
    // formatted once, and in the wide layout its line is gathered here.
    std::int64_t timeOf_ = 0;
    std::string timeText_;
    std::optional<std::int64_t> rowTime_;
    std::vector<std::optional<double>> rowValues_;
};

}  // namespace web
