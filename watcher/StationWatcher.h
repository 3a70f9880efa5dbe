// The watcher: a copy on another machine that asks a serving copy for the
// station's state as an ordinary client does (`at+state?`, every
// `every`, so the serving copy keeps it attached as one client), follows
// that copy's presence, and tells the people in `[Alarms] Notify` when the
// copy has been quiet for `lostAfter` and again when it answers. It never
// touches a serial port. Without a subscription to that copy's presence
// it asks for one once the roster is known. Nothing is judged while the watcher itself is
// signed out: its quiet counts from the next sign-in.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "Clock.h"
#include "QuietStation.h"

class OneShotTimer;
class Timers;
class XmppSession;

namespace alarms {
class AlarmNotifier;
}

namespace watcher {

struct WatchSettings {
    std::string station;  // the serving copy's full or bare JID
    std::chrono::milliseconds every{8000};
    std::chrono::milliseconds lostAfter{120000};
};

// "Stacja <jid> nie odpowiada od HH:MM" (local time) and
// "Stacja <jid> znów działa".
std::string LostLine(const std::string& station, std::int64_t sinceWallSeconds);
std::string BackLine(const std::string& station);

class StationWatcher : public QObject {
    Q_OBJECT
  public:
    // The questions' beat and the loss's deadline run on `timers`, whose
    // clock also measures the quiet; `wall` names the time in the lines.
    StationWatcher(XmppSession& session, alarms::AlarmNotifier& notice, WatchSettings settings,
                   Timers& timers, const Clock& wall, QObject* parent = nullptr);
    ~StationWatcher() override;

    const QuietStation& state() const { return quiet_; }
    // The JID asked now: the one given, or the serving resource its
    // presence or answers named for a bare one.
    const std::string& asking() const { return target_; }

  Q_SIGNALS:
    void lost();
    void back();
    // A valid state answer came.
    void heard();

  private:
    Moment now() const;
    void onSignedIn();
    void askToFollow();
    void onSignedOut();
    void ask();
    void answered(const std::string& from);
    void armLostCheck();
    void lostCheck();
    void onPresence(const QString& from, const QString& type);
    void onChat(const QString& from, const QString& body);
    bool fromStation(const std::string& from) const;

    XmppSession& session_;
    alarms::AlarmNotifier& notice_;
    WatchSettings settings_;
    Timers& timers_;
    const Clock& wall_;
    QuietStation quiet_;
    std::string bare_;    // the station's bare JID, folded to lower case
    std::string target_;  // the JID asked
    bool bareGiven_ = false;
    bool pending_ = false;
    std::unique_ptr<OneShotTimer> ask_;
    std::unique_ptr<OneShotTimer> lostCheck_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace watcher
