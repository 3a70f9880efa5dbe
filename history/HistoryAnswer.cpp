// The answers to the log commands: lines of local times and values read
// from the history.
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <charconv>
#include <cstdio>

#include "StationHistory.h"

namespace {

// Plain % keeps the sign of the dividend: -60 % 600 is -60, which becomes 540 here. The divisor
// must be positive.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

int OffsetFromUtc(std::int64_t t) {
    return QDateTime::fromSecsSinceEpoch(t).offsetFromUtc();
}

// Local time of the times in one span. The offset from UTC is looked up at
// both ends; when they agree it holds for the whole span, so a long answer
// needs two look-ups and not one per sample.
class LocalClock {
  public:
    LocalClock(std::int64_t from, std::int64_t to)
        : offset_(OffsetFromUtc(from)), constant_(offset_ == OffsetFromUtc(to)) {}

    std::int64_t local(std::int64_t t) const {
        return t + (constant_ ? offset_ : OffsetFromUtc(t));
    }
    // The start of the local span of `width` seconds that holds `t`.
    std::int64_t spanStart(std::int64_t t, int width) const {
        // Only the remainder is taken in local time; the result stays a UTC time. With width 600,
        // a local 12:07:30 has a remainder of 450 seconds, giving the UTC time of local 12:00:00.
        return t - FloorMod(local(t), width);
    }
    std::string label(std::int64_t t) const {
        const std::int64_t minutes = FloorMod(local(t), 86400) / 60;
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes / 60),
                      static_cast<int>(minutes % 60));
        return text;
    }

  private:
    // Must stay declared before constant_, whose initialiser reads it: members are initialised in
    // the order of declaration.
    int offset_;
    bool constant_;
};

struct Span {
    std::int64_t start;
    double sum;
    int count;
};

}  // namespace

std::string FormatLogValue(double value) {
    // Negative zero compares equal to 0, so it is replaced by the positive one.
    if (value == 0) value = 0;  // no "-0"
    char text[64];
    // Six significant digits without trailing zeros, whatever the locale: 21.50 gives 21.5. No
    // terminator is written, so the string ends at r.ptr.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, r.ptr);
}

// The answer is a header of name and kind, then a line per span from logLines. An unknown name, an
// empty kind, disabled history or a failed read gives n/a instead.
std::string StationHistory::answer(const std::string& name, const std::string& kind,
                                   std::int64_t now) {
    static const std::string kNotAvailable = "n/a";
    int width = 0;
    int count = 0;
    if (name == "log1h") {
        width = 60;
        count = 60;
    } else if (name == "log12h") {
        width = 600;
        count = 72;
    } else {
        return kNotAvailable;
    }
    // The order matters: with history disabled, ensureOpen is not reached.
    if (kind.empty() || !settings_().enabled || !ensureOpen()) return kNotAvailable;

    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT 1 FROM samples WHERE kind = ? LIMIT 1"));
    q.addBindValue(QString::fromStdString(kind));
    if (!ok || !q.exec()) {
        fail("Nie można odczytać bazy historii pomiarów", q.lastError());
        return kNotAvailable;
    }
    if (!q.next()) return kNotAvailable;  // a kind never recorded
    q.finish();

    std::vector<std::string> lines;
    // A kind that has samples, but none in this period, still gets its header line, with nothing
    // after it.
    if (!logLines(kind, now, width, count, lines)) return kNotAvailable;
    std::string out = name + " " + kind;
    for (const std::string& line : lines) {
        out += '\n';
        out += line;
    }
    return out;
}

bool StationHistory::logLines(const std::string& kind, std::int64_t now, int width, int count,
                              std::vector<std::string>& lines) {
    const std::int64_t span = std::int64_t{width} * count;
    const LocalClock clock(now - span - width, now);
    // The running span counts as one of the `count`. For log1h at 12:34:20 it starts at 12:34:00,
    // so the first is 12:34:00 - 3600 + 60 s = 11:35:00.
    const std::int64_t first = clock.spanStart(now, width) - span + width;

    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(
        QStringLiteral("SELECT time, value FROM samples WHERE kind = ? AND time >= ? AND time <= ? "
                       "ORDER BY time"));
    q.addBindValue(QString::fromStdString(kind));
    q.addBindValue(static_cast<qlonglong>(first));
    q.addBindValue(static_cast<qlonglong>(now));
    if (!ok || !q.exec()) {
        fail("Nie można odczytać bazy historii pomiarów", q.lastError());
        return false;
    }
    std::vector<Span> spans;
    while (q.next()) {
        const std::int64_t start = clock.spanStart(q.value(0).toLongLong(), width);
        const double value = q.value(1).toDouble();
        // Rows come in time order, so comparing with the last span is enough. A span without
        // samples gets no entry, hence no line.
        if (spans.empty() || spans.back().start != start) {
            spans.push_back({start, value, 1});
        } else {
            spans.back().sum += value;
            ++spans.back().count;
        }
    }
    for (const Span& s : spans)
        lines.push_back(clock.label(s.start) + " " + FormatLogValue(s.sum / s.count));
    return true;
}
