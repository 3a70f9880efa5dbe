#include "CsvExport.h"

#include <QDate>
#include <QDateTime>
#include <vector>

namespace web {

namespace {

constexpr int kRowsPerPart = 1000;

std::optional<QDate> ParseDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const QDate day = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return day;
}

}  // namespace

std::optional<DayRange> ParseDayRange(const std::string& from, const std::string& to) {
    const std::optional<QDate> first = ParseDay(from);
    const std::optional<QDate> last = ParseDay(to);
    if (!first || !last || *last < *first || first->daysTo(*last) >= kMaxCsvDays)
        return std::nullopt;
    return DayRange{first->startOfDay().toSecsSinceEpoch(),
                    last->addDays(1).startOfDay().toSecsSinceEpoch() - 1};
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

CsvExport::CsvExport(StationHistory* history, DayRange range, std::string kind)
    : history_(history), range_(range), kind_(std::move(kind)) {}

bool CsvExport::next(QByteArray& out) {
    if (!started_) {
        started_ = true;
        out += "time,kind,value\r\n";
        return history_ != nullptr;
    }
    std::vector<HistoryRow> rows;
    if (!history_ || !history_->rows(range_.from, range_.to, kind_, last_, kRowsPerPart, rows))
        return false;
    for (const HistoryRow& r : rows) {
        out += clock_.format(r.time);
        out += ',';
        out += CsvField(r.kind);
        out += ',';
        out += FormatNumber(r.value);
        out += "\r\n";
    }
    if (!rows.empty()) last_ = rows.back();
    return static_cast<int>(rows.size()) == kRowsPerPart;
}

}  // namespace web
