/*
 * Holds each reading against the all-time records, which are cached in the check and reread from
 * the history by age. A call first refreshes what is due, then compares, so no timer is needed.
 */
#include "RecordWatch.h"

#include "LinkModel.h"
#include "PageModel.h"
#include "StationHistory.h"
#include "StationService.h"

namespace {

// The records are read again this often (they change with the minute's
// samples), the days of rows counted this often.
constexpr std::int64_t kRecordsEvery = 60;
constexpr std::int64_t kDaysEvery = 3600;

}  // namespace

RecordWatch::RecordWatch(StationService& service) : service_(service) {}

void RecordWatch::refresh(std::int64_t now) {
    StationHistory& history = service_.history();
    if (now - recordsAt_ >= kRecordsEvery) {
        // Stamped before the read, so a failed one also waits the full interval and the earlier
        // records stay: read at 1000, next at 1060.
        recordsAt_ = now;
        std::vector<KindRecords> records;
        if (history.records(now, records)) {
            for (const KindRecords& r : records) {
                // A missing extreme goes in as nullopt, since 0 could be a real value.
                check_.setRecord(r.kind, r.all.min ? std::optional(r.all.min->value) : std::nullopt,
                                 r.all.max ? std::optional(r.all.max->value) : std::nullopt);
            }
        }
    }
    if (now - daysAt_ >= kDaysEvery) {
        daysAt_ = now;
        for (const std::string& kind : check_.kinds()) {
            std::vector<DayRow> rows;
            if (history.days(kind, 0, 99991231, rows)) check_.setDays(kind, rows.size());
        }
    }
}

std::vector<alarms::BrokenRecord> RecordWatch::TakeBroken() {
    const station::LinkModel& model = service_.model();
    // Before the page maps are loaded nothing is read or compared.
    if (!model.serialMode() || !service_.pageModel().loaded()) return {};
    refresh(service_.program().clock.now());
    return check_.check(service_.pageModel().maps(), model.readings());
}
