// The station history of a copy that serves: the decoded values of the
// data-map entries, one sample a minute by kind, in "historia.db" through
// Qt SQL, and the answers to the log commands built from it. Errors come
// back as values: a database that cannot be opened or written gives one
// message for the caller to show, and every call goes on working.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HistorySettings.h"
#include "SamplePolicy.h"

class QSqlError;
struct sqlite3;

// One decoded data-map entry: its kind and its value, none when the
// station sent no value for it.
struct Sample {
    std::string kind;
    std::optional<float> value;
};

inline constexpr const char* kHistoryFile = "historia.db";

// A stored sample, or the average of a span of them.
struct HistoryPoint {
    std::int64_t time = 0;  // seconds since the epoch
    double value = 0;
};

// One row of a range read in time order.
struct HistoryRow {
    std::int64_t time = 0;
    std::string kind;
    double value = 0;
};

// The lowest and highest sample of a span, with their times.
struct HistoryExtremes {
    std::optional<HistoryPoint> min;
    std::optional<HistoryPoint> max;
};

// One kind's summary of one local day.
struct DayRow {
    int day = 0;  // local date as yyyymmdd
    HistoryPoint min;
    HistoryPoint max;
    double mean = 0;
    std::optional<double> sum;  // a counter's increase over the day (rain)
    int count = 0;              // minute samples
};

// A kind's lowest and highest values of the spans the page shows.
struct KindRecords {
    std::string kind;
    HistoryExtremes today, yesterday, month, year, all;
};

// The history file's layout: 2 adds the ten-minute archive and the daily
// summaries to the minute samples.
inline constexpr int kHistorySchema = 2;

// The local date of `time` as yyyymmdd, in the PC's time zone.
int LocalDay(std::int64_t time);
// The start of the local ten-minute span that holds `time`.
std::int64_t LocalSlot(std::int64_t time);
// A counter kind sums its day's increase (a fall starts it anew).
bool IsCounterKind(const std::string& kind);

class StationHistory {
  public:
    // Gives the current settings; called at every use, so it should be
    // cheap (HistorySettingsWatch keeps them between changes of the file).
    using SettingsSource = std::function<HistorySettings()>;

    // The database is "historia.db" in `directory`; it is opened, and made
    // when missing, on first use.
    StationHistory(const QString& directory, SettingsSource settings);
    ~StationHistory();
    StationHistory(const StationHistory&) = delete;
    StationHistory& operator=(const StationHistory&) = delete;

    QString filePath() const { return path_; }

    // How long a write waits for a lock another connection holds before it
    // fails; taken when the database is opened.
    static constexpr int kBusyTimeoutMs = 5000;
    void setBusyTimeoutMs(int msecs) { busyTimeoutMs_ = msecs; }
    // Minutes of samples that could not be written are kept for at most this
    // long, and written with the next minute's.
    static constexpr std::int64_t kBacklogSeconds = 3600;
    // Minutes waiting to be written.
    std::size_t backlog() const { return backlog_.size(); }

    // The history is enabled and no sample was taken in the minute of `now`.
    bool sampleDue(std::int64_t now) const;
    // While it serves with no client polling, the copy makes a state query
    // of its own when this says so, and tells ownQueryStarted() it did.
    bool ownQueryDue(std::int64_t now) const;
    void ownQueryStarted(std::int64_t now) { policy_.ownQueryStarted(now); }

    // Records the samples of one state reading, in page and entry order,
    // when a sample is due at `time`: the first entry of a kind counts,
    // entries without a value (or with no finite one) and empty kinds are
    // skipped. Samples older than KeepDays are removed, at most once a day.
    // True when the samples were written, together with those of earlier
    // minutes that could not be (a lock held too long, a database that
    // could not be opened); those of the last hour wait in memory.
    // Before each write the open file is checked to be still the one at the
    // path: one deleted or replaced meanwhile is said in the journal, and
    // the history opens (or makes) the file at the path again.
    bool record(std::int64_t time, const std::vector<Sample>& samples);

    // The answer to the log command `name` ("log1h" or "log12h") for `kind`
    // at `now`: a first line "<name> <kind>", then one line "HH:MM value"
    // (local time) per minute of the last hour that has a sample, or per
    // ten minutes of the last twelve hours with the average of their
    // samples; lines apart by "\n", no line ending after the last. "n/a"
    // for another name, a kind with no samples, a disabled history or a
    // database that cannot be read.
    std::string answer(const std::string& name, const std::string& kind, std::int64_t now);

    // Reading spans for the web page. Each gives false when the history is
    // disabled or the database cannot be read (a failure is reported as
    // by the log answers), and leaves `out` empty then.

    // The samples of `kind` with times from `from` to `to` (inclusive), in
    // time order; with `bucket` above 60 seconds, the average of each span
    // of that many seconds (counted from the epoch) that has samples, at
    // the mean time of its samples.
    bool series(const std::string& kind, std::int64_t from, std::int64_t to, int bucket,
                std::vector<HistoryPoint>& out);
    // The lowest and highest sample of `kind` from `from` to `to`; the
    // earliest one where several are equal.
    bool extremes(const std::string& kind, std::int64_t from, std::int64_t to,
                  HistoryExtremes& out);
    // series() and extremes() of one span in a single pass over it.
    bool summary(const std::string& kind, std::int64_t from, std::int64_t to, int bucket,
                 std::vector<HistoryPoint>& points, HistoryExtremes& extremes);
    // At most `limit` rows from `from` to `to` in order of time and kind,
    // of one kind or (empty `kind`) of all, after the row `after` when one
    // is given, so a long range is read in parts of bounded size.
    // Each part seeks to the row after `after` along the index, so a long
    // range costs the same per part at its end as at its start.
    bool rows(std::int64_t from, std::int64_t to, const std::string& kind,
              const std::optional<HistoryRow>& after, int limit, std::vector<HistoryRow>& out);
    // The kinds with samples from `from` to `to`, in the order of their
    // names.
    bool kinds(std::int64_t from, std::int64_t to, std::vector<std::string>& out);
    // The query rows() runs (parameters ?1 kind, ?2 from or the time of
    // `after`, ?3 to, ?4 the kind of `after`, ?5 limit), for a look at its
    // plan.
    static std::string RowsSql(bool oneKind, bool after);

    // Records of every kind with daily rows at `now`: today, yesterday, this
    // month, this year and all time, each the earliest of equal values.
    bool records(std::int64_t now, std::vector<KindRecords>& out);
    // The daily rows of `kind` from day `from` to `to` (yyyymmdd, inclusive)
    // in order.
    bool days(const std::string& kind, int from, int to, std::vector<DayRow>& out);
    // A long span of `kind` for a chart: up to kArchiveChartDays days the
    // ten-minute archive averaged over spans of `bucket` seconds (at least
    // 600), beyond that a point a day (the day's mean at local noon).
    static constexpr int kArchiveChartDays = 31;
    bool longSeries(const std::string& kind, std::int64_t from, std::int64_t to, int bucket,
                    std::vector<HistoryPoint>& points, HistoryExtremes& extremes);

    // Closes the database (the program ends); the next use opens it again.
    void close();

    // The message of a failure not shown yet; one per spell of failures,
    // the next one only after the database worked again.
    std::optional<std::string> takeMessage();

  private:
    struct Minute {
        std::int64_t time;
        std::vector<std::pair<std::string, double>> values;  // kind, value
    };

    bool ensureOpen();
    // The file opened is no longer the one at the path: said in the
    // journal, and the connection closed for ensureOpen() to open anew.
    void reopenWhenMoved();
    // SQLite's handle of the open connection; null when there is none.
    sqlite3* handle() const;
    // ensureOpen() for a read, when the history is enabled.
    bool openForReading();
    void keep(Minute minute);
    bool createSchema();
    // Turns the minute samples of a file without a schema into archive and
    // daily rows, in one transaction; the file is left as it was on failure.
    bool upgrade();
    // Makes the archive's tables, or upgrades a file without them, and
    // reads what the next minute's rows need.
    bool createArchive();
    // Adds the minutes to the archive and the daily rows through `q`; the
    // counters' last values go to `counters`.
    bool aggregate(QSqlQuery& q, const std::vector<const Minute*>& minutes,
                   std::map<std::string, double>& counters);
    // Removes samples older than `keepDays` and, when `archiveYears` is
    // above 0, archive rows older than that; the daily rows stay.
    bool prune(std::int64_t now, int keepDays, int archiveYears);
    // Runs `statements` in one transaction, committed when they all
    // succeed, rolled back and reported when one fails.
    bool write(const std::function<bool(QSqlQuery&)>& statements);
    void fail(const char* what, const QSqlError& error);
    void worked() { failing_ = false; }
    // The log lines after the first one: the average of the samples of
    // every span of `width` seconds, aligned to the local clock, among the
    // last `count` spans up to `now` that have samples.
    bool logLines(const std::string& kind, std::int64_t now, int width, int count,
                  std::vector<std::string>& lines);

    QString path_;
    QString connection_;
    SettingsSource settings_;
    SamplePolicy policy_;
    std::optional<std::int64_t> lastPrune_;
    // The last minute in the archive: a clock set back does not count a
    // minute twice.
    std::optional<std::int64_t> lastAggregated_;
    // The last value of each counter kind, for the next minute's increase.
    std::map<std::string, double> counters_;
    // Device and inode of the file as it was opened.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> fileId_;
    std::deque<Minute> backlog_;  // oldest first, not yet written
    int busyTimeoutMs_ = kBusyTimeoutMs;
    bool failing_ = false;
    std::optional<std::string> message_;
};

// A value in a log line: 6 significant digits in the general notation with
// a "." decimal point whatever the locale ("21.5", "-2.5", "1013.25").
std::string FormatLogValue(double value);
