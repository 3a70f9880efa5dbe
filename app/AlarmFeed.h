// The alarms as an observer of the station service: Alarmy.ini read at start
// and whenever it changes, the logic fed with every valid reading and a
// tick a second, and each start and end delivered as a journal line, a chat
// line to the Notify list (AlarmNotifier), the page's banner and MQTT's
// binary sensors (through alarmsChanged). While the copy serves it is one
// more reader that wants a reading every CheckSeconds. It also reads the
// phones' answers ("ok", "wycisz 2h", "stan" ...) before the command
// service sees them, and answers presence subscription requests.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "AlarmLogic.h"
#include "AlarmNotifier.h"
#include "AlarmText.h"
#include "Discovery.h"
#include "RecordSource.h"
#include "SenderJournal.h"
#include "Timers.h"

class StationService;
struct Data;

namespace alarms {

// Changes kept for the page's list.
inline constexpr std::size_t kKeptChanges = 50;
// Answers to one phone within a minute at most.
inline constexpr int kAnswersPerMinute = 10;
// The alarms' definitions, in the working directory.
inline constexpr const char* kAlarmsFile = "./Alarmy.ini";

class AlarmFeed : public QObject {
    Q_OBJECT
  public:
    explicit AlarmFeed(StationService& service, QObject* parent = nullptr);
    ~AlarmFeed() override;

    struct Change {
        std::string alarm;
        std::string kind;
        Direction direction;
        bool active;
        std::int64_t at;
        QString line;
    };
    const AlarmLogic& logic() const { return logic_; }
    const std::deque<Change>& changes() const { return changes_; }
    AlarmNotifier& notifier() { return *notifier_; }

    // The active alarms, one line each, as "alarmy" answers them.
    std::vector<std::string> bannerLines() const;
    // /api/alarms: the active alarms and the last kKeptChanges changes.
    std::string json() const;
    // Every alarm as a binary sensor for MQTT.
    std::vector<mqtt::AlarmSensor> sensors() const;

    // The record-broken alarm's source; none (the default) keeps it silent.
    void setRecords(RecordSource* records) { records_ = records; }

  Q_SIGNALS:
    // An alarm started or ended, or the definitions changed.
    void alarmsChanged();

  private:
    void reload();
    void tick();
    void readingsChanged();
    void deliver(const std::vector<AlarmEvent>& events);
    bool phoneMessage(const QString& from, const QString& body);
    QString answer(const PhoneCommand& command);
    QString stateText() const;
    QStringList activeLines() const;
    const Data* entry(const std::string& kind) const;

    StationService& service_;
    QtTimers timers_;
    AlarmLogic logic_;
    std::unique_ptr<AlarmNotifier> notifier_;
    remote::SenderJournal strangers_;
    QTimer tick_;
    std::deque<Change> changes_;
    RecordSource* records_ = nullptr;
    bool recordsOn_ = true;
    bool alarmSignIn_ = false;  // the alarms-only sign-in was tried
    int checkSeconds_ = 10;
    std::int64_t started_ = 0;
    QString fileStamp_;
    // Answers to each phone in the current minute.
    std::map<QString, std::pair<std::int64_t, int>> answers_;
};

}  // namespace alarms
