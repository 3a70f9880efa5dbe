// The state between the station links and the screen, without widgets:
// the connection mode (the menu ticks follow it), the link state of the
// serial panel, the polling cycle with its miss counter, the readings
// table decoded from each answer (with its age), and the link as the feeds
// name it. Windows and feeds observe it through its signals; the remote
// side reads the mode flags from it.
#pragma once

#include <QObject>
#include <chrono>
#include <optional>
#include <string>

#include "FeedLink.h"
#include "PageMaps.h"
#include "Readings.h"
#include "StationSource.h"

namespace station {

enum class ConnectionMode {
    Idle,    // no link
    Serial,  // the port is the station link (also a failed open)
    Client,  // polling a server copy over XMPP
    Server,  // the serial link, serving clients over XMPP
};

enum class LinkState { Disconnected, Error, Connected };

// Failed queries in a row that still leave the values on screen.
inline constexpr unsigned kMissedRepliesKept = 3;

inline constexpr int kSerialPollMs = 250;
inline constexpr int kClientPollMs = 1000;

// What one poll's answer did.
enum class PollOutcome {
    Reply,        // decoded into the readings
    Missed,       // counted; the values stay
    Cleared,      // missed again: every reading emptied
    WriteFailed,  // the command did not go out: polling stopped
    Fault,        // the link failed: polling stopped, readings emptied
};

// Text of the "Błąd komunikacji" box after a fault, by the mode in force.
std::string CommunicationFaultText(bool serialMode, const std::string& portName);

class LinkModel : public QObject {
    Q_OBJECT
  public:
    // `pages` gives the data maps the payload is decoded with.
    explicit LinkModel(const PageMaps& pages, QObject* parent = nullptr);

    ConnectionMode mode() const { return mode_; }
    void setMode(ConnectionMode mode);
    // The two menu ticks: the serial way (also in the server role) and the
    // client way.
    bool serialMode() const { return mode_ == ConnectionMode::Serial || serverMode(); }
    bool clientMode() const { return mode_ == ConnectionMode::Client; }
    bool serverMode() const { return mode_ == ConnectionMode::Server; }

    LinkState linkState() const { return linkState_; }
    void setLinkState(LinkState state);

    // Where polls go; none gives no answer.
    void setSource(StationSource* source) { source_ = source; }
    StationSource* source() const { return source_; }

    // The polling cycle: on at `intervalMs`; with `pollNow` the first poll
    // runs at once rather than one interval later.
    void startPolling(int intervalMs, bool pollNow = true);
    // Polling on again at the interval it had, with a poll at once.
    void resumePolling();
    void stopPolling();
    bool polling() const { return polling_; }

    // One tick of the cycle: asks the source unless a query is still under
    // way (that tick is skipped). Returns whether a query started.
    bool tick();
    // Turns one answer into the readings and the miss count; from the
    // serial source, or from any other way of polling.
    PollOutcome applyPoll(const PollResult& result);

    unsigned missedReplies() const { return missedReplies_; }
    int skippedTicks() const { return skippedTicks_; }
    const Readings& readings() const { return readings_; }
    // Empties every reading (the link ended or stopped being live).
    void clearReadings();
    // The client role's receiving light: inverted by every answer there.
    bool rxBlink() const { return rxBlink_; }
    // How long ago the readings were decoded; none while they are empty.
    std::optional<std::chrono::milliseconds> readingAge() const;

    // The link as every feed shows it: closed without the serial link (a
    // client copy feeds nothing), fault after a port fault, no-answer from
    // the missed reply that empties the gauges until the next answer, else
    // ok.
    FeedLink feedLink() const { return feedLink_; }

  Q_SIGNALS:
    void modeChanged(station::ConnectionMode mode);
    void linkStateChanged(station::LinkState state);
    void pollingChanged(bool active, int intervalMs);
    void readingsChanged();
    void feedLinkChanged(station::FeedLink link);
    void polled(station::PollOutcome outcome);
    // The link failed while polling: the window says so.
    void faultReported(const std::string& text);
    // A command could not be sent.
    void writeFailed();

  private:
    void updateFeedLink();

    const PageMaps& pages_;
    StationSource* source_ = nullptr;
    ConnectionMode mode_ = ConnectionMode::Idle;
    LinkState linkState_ = LinkState::Disconnected;
    bool polling_ = false;
    int intervalMs_ = kSerialPollMs;
    unsigned missedReplies_ = 0;
    int skippedTicks_ = 0;
    bool rxBlink_ = false;
    unsigned generation_ = 0;  // answers of a stopped cycle are dropped
    Readings readings_{};
    std::optional<std::chrono::steady_clock::time_point> readingsAt_;
    bool silent_ = false;  // missed replies emptied the gauges
    FeedLink feedLink_ = FeedLink::Closed;
};

}  // namespace station
