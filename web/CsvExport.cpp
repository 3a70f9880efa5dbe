/*
 * Turns a range of history samples into CSV text, one part for each call of next(). The first call
 * writes the header and, for the wide layout, settles the columns; later calls read on from the
 * last row seen. Long rows go straight out, while wide ones gather in rowValues_ until the time
 * changes or the data ends. The free functions check the request's parameters and prepare the
 * range, format and columns the constructor takes.
 */
#include "CsvExport.h"

#include <QDate>
#include <QDateTime>
#include <set>

namespace web {

namespace {

std::optional<QDate> ParseDay(const std::string& text) {
    // The shape is checked here, and isValid() then refuses well-shaped but impossible days such
    // as 2023-02-30.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const QDate day = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return day;
}

std::string ColumnHeader(const EntryInfo& e) {
    std::string text = e.caption.empty() ? e.kind : e.caption;
    if (!e.subtitle.empty()) text += " " + e.subtitle;
    if (!e.unit.empty()) text += " [" + DisplayUnit(e.unit) + "]";
    return text;
}

}  // namespace

std::optional<DayRange> ParseDayRange(const std::string& from, const std::string& to) {
    const std::optional<QDate> first = ParseDay(from);
    const std::optional<QDate> last = ParseDay(to);
    // Both days count, so daysTo() is one less than the length: 3699 is a range of 3700 days and
    // passes, 3700 is refused.
    if (!first || !last || *last < *first || first->daysTo(*last) >= kMaxCsvDays)
        return std::nullopt;
    // The end is the next day's start less one second, not the first start plus 86400 s a day, so
    // days of 23 or 25 hours at a clock change come out whole.
    return DayRange{first->startOfDay().toSecsSinceEpoch(),
                    last->addDays(1).startOfDay().toSecsSinceEpoch() - 1};
}

std::optional<CsvFormat> ParseCsvFormat(const std::optional<std::string>& layout,
                                        const std::optional<std::string>& locale) {
    CsvFormat format;
    if (layout && *layout != "long") {
        if (*layout != "wide") return std::nullopt;
        format.wide = true;
    }
    format.polish = locale == "pl";
    return format;
}

std::string CsvField(const std::string& text, char separator) {
    if (text.find_first_of("\"\r\n") == std::string::npos &&
        text.find(separator) == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::vector<CsvColumn> WideColumns(const std::vector<PageInfo>& pages, const std::string& kind) {
    std::vector<CsvColumn> columns;
    std::set<std::string> seen;
    for (const PageInfo& page : pages)
        for (const EntryInfo& e : page.entries) {
            // The insert comes last, so only kinds that pass the filter are remembered; it fails
            // for a kind already seen, which leaves the first entry's header in place.
            if (e.kind.empty() || (!kind.empty() && e.kind != kind) || !seen.insert(e.kind).second)
                continue;
            columns.push_back({e.kind, ColumnHeader(e)});
        }
    // Without this column addToRow() would find no place for the asked kind and drop its samples.
    if (!kind.empty() && columns.empty()) columns.push_back({kind, kind});
    return columns;
}

CsvExport::CsvExport(StationHistory* history, DayRange range, std::string kind, CsvFormat format,
                     std::vector<CsvColumn> columns)
    : history_(history),
      range_(range),
      kind_(std::move(kind)),
      format_(format),
      columns_(std::move(columns)) {}

void CsvExport::header(QByteArray& out) {
    const char sep = format_.separator();
    if (!format_.wide) {
        out += "time";
        out += sep;
        out += "kind";
        out += sep;
        out += "value\r\n";
        return;
    }
    // Kinds the history has in the range that the data maps do not name
    // (an entry renamed or removed since) keep their samples in a column
    // of their own.
    if (history_ && kind_.empty()) {
        std::vector<std::string> kinds;
        if (history_->kinds(range_.from, range_.to, kinds))
            for (const std::string& k : kinds) {
                bool known = false;
                for (const CsvColumn& c : columns_) known = known || c.kind == k;
                if (!known) columns_.push_back({k, k});
            }
    }
    // Built only once columns_ is final: addToRow() uses these indexes into rowValues_, which must
    // have the same length and order.
    for (std::size_t i = 0; i < columns_.size(); ++i) columnOf_.emplace(columns_[i].kind, i);
    rowValues_.assign(columns_.size(), std::nullopt);
    out += "time";
    for (const CsvColumn& c : columns_) {
        out += sep;
        out += CsvField(c.header, sep);
    }
    out += "\r\n";
}

void CsvExport::appendTime(QByteArray& out, std::int64_t time) {
    // The empty text marks that nothing is formatted yet, since timeOf_ starts at 0 and a time of
    // 0 would otherwise match it.
    if (timeText_.empty() || time != timeOf_) {
        timeOf_ = time;
        timeText_ = clock_.format(time);
    }
    out.append(timeText_.data(), static_cast<qsizetype>(timeText_.size()));
}

void CsvExport::appendValue(QByteArray& out, double value) {
    std::string text = FormatNumber(value);
    // 12.5 goes out as 12,5 without quotes, as the separator is ";" whenever the comma is decimal.
    if (format_.polish)
        for (char& c : text)
            if (c == '.') c = ',';
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

void CsvExport::flushRow(QByteArray& out) {
    // With no line gathered this does nothing, so the end of an export can call it
    // unconditionally.
    if (!rowTime_) return;
    appendTime(out, *rowTime_);
    for (std::optional<double>& v : rowValues_) {
        out += format_.separator();
        // A kind without a sample leaves its field empty but keeps its separator, so later values
        // stay under their headers.
        if (v) appendValue(out, *v);
        v.reset();
    }
    out += "\r\n";
    rowTime_.reset();
}

void CsvExport::addToRow(const HistoryRow& row, QByteArray& out) {
    const auto column = columnOf_.find(row.kind);
    if (column == columnOf_.end()) return;  // only when a kind was asked
    // The finished line must go out before rowTime_ and the values are overwritten. A second
    // sample of the same kind and time replaces the first.
    if (rowTime_ && *rowTime_ != row.time) flushRow(out);
    rowTime_ = row.time;
    rowValues_[column->second] = row.value;
}

bool CsvExport::next(QByteArray& out) {
    if (!started_) {
        started_ = true;
        header(out);
        return history_ != nullptr;
    }
    std::vector<HistoryRow> rows;
    // When the read fails the export ends here, after writing the line gathered so far.
    if (!history_ || !history_->rows(range_.from, range_.to, kind_, last_, kRowsPerPart, rows)) {
        flushRow(out);
        return false;
    }
    const char sep = format_.separator();
    for (const HistoryRow& r : rows) {
        if (format_.wide) {
            addToRow(r, out);
            continue;
        }
        appendTime(out, r.time);
        out += sep;
        out += CsvField(r.kind, sep);
        out += sep;
        appendValue(out, r.value);
        out += "\r\n";
    }
    if (!rows.empty()) last_ = rows.back();
    // A full part means there may be more. With exactly 1000 samples the next call reads none,
    // writes the pending wide line and returns false.
    const bool more = static_cast<int>(rows.size()) == kRowsPerPart;
    // A minute's line goes out once its last sample is read: at the end, or
    // when the next part starts with another minute.
    if (!more) flushRow(out);
    return more;
}

}  // namespace web
