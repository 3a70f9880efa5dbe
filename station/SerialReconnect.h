// Opening the serial port again after it failed, for a copy that runs
// unattended: after a fault, an unplugged adapter or a failed open, one try
// every few seconds until the port opens. The policy only counts and
// schedules; the try itself (closing what is left, opening, starting the
// poll) is the owner's, handed in as a function.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "Settings.h"
#include "Timers.h"

namespace station {

// Section `Main`, key "ReconnectSeconds": seconds between two tries.
inline constexpr int kDefaultReconnectSeconds =
    static_cast<int>(settings::kReconnectSeconds.number);
inline constexpr int kMaxReconnectSeconds = static_cast<int>(settings::kReconnectSeconds.max);

class SerialReconnect : public QObject {
    Q_OBJECT
  public:
    // `tryOpen` opens the port again and says whether it is open now.
    SerialReconnect(Timers& timers, std::function<bool()> tryOpen, QObject* parent = nullptr);
    ~SerialReconnect() override;

    // Off by default: interactive use leaves a failed port to the user.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // 0 turns the tries off.
    void setSeconds(int seconds);
    int seconds() const { return seconds_; }
    // Whether a lost link is tried again at all.
    bool active() const { return enabled_ && seconds_ > 0; }

    // The link dropped (a fault or a failed open). Returns true when this
    // starts a run of tries, false when off or already trying (so the
    // caller reports a lost link once, not on every failed try).
    bool lost();
    // The user took over (closed the port, opened it by hand): no more tries.
    void stop();

    bool retrying() const { return retrying_; }
    // Tries made in the current run.
    int tries() const { return tries_; }

  Q_SIGNALS:
    // The port is open again after `tries` tries; polling has resumed.
    void linkBack(int tries);

  private:
    void schedule();
    void attempt();

    std::unique_ptr<OneShotTimer> timer_;
    std::function<bool()> tryOpen_;
    bool enabled_ = false;
    int seconds_ = kDefaultReconnectSeconds;
    bool retrying_ = false;
    bool inTry_ = false;
    int tries_ = 0;
};

}  // namespace station
