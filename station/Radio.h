// The HC-12 radio modules' channel: reading it after the port opens and
// setting it on the user's choice. Each bracket "HCATON" … "HCATOFF" puts
// the module into command mode: it holds the line's reservation, so
// nothing else is written meanwhile, and polling is stopped inside it. The
// steps and the module's 100 ms pauses run on timers: nothing waits.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LineGate.h"
#include "LinkModel.h"
#include "Timers.h"

namespace station {

// The channel number in an "OK+RC" answer: up to three decimal digits
// after the prefix; nothing when the answer has no such number.
std::optional<int> ParseChannelAnswer(const char* answer);

// "C" and the channel in three digits.
std::string ChannelName(int channel);

// The pause the module needs around command mode.
inline constexpr int kRadioPauseMs = 100;

class RadioSetup : public QObject {
    Q_OBJECT
  public:
    // `channelLabel` is the program's radio channel text.
    RadioSetup(LineGate& gate, LinkModel& model, Timers& timers, std::string& channelLabel,
               QObject* parent = nullptr);

    // Right after the port opened: the label becomes "C000"; with the
    // modules in use, after the pause, the module's channel is read.
    void afterOpen(bool hc12);
    // Sets the module to `channelName` (an item of the channel list, such
    // as C005).
    void setChannel(const std::string& channelName);
    // Drops a sequence under way (the port was closed).
    void cancel();
    bool busy() const { return busy_; }

  Q_SIGNALS:
    // The module named its channel (select it in the list).
    void channelRead(int channel);
    // The module took a new channel ("OK" answer).
    void channelTaken(const std::string& channelName);
    // A bracket was left open: polling stays stopped, the link shows an error.
    void bracketFailed();
    // A sequence is over, whatever came of it.
    void finished();

  private:
    using LineDone = std::function<void(bool acknowledged, const std::string& line)>;
    // One line command; a port fault or failed write ends the sequence
    // through the model instead of calling `done`.
    void line(const std::string& command, LineDone done);
    void pauseThen(std::function<void()> next);
    // Reserves the line and, once it is ours, sends "HCATON".
    void openBracket(LineDone done);
    void closeBracket();
    void fail();
    void end();

    LineGate& gate_;
    bool holding_ = false;  // the line's reservation is ours
    LinkModel& model_;
    std::unique_ptr<OneShotTimer> pause_;
    std::function<void()> afterPause_;
    std::string& channelLabel_;
    bool busy_ = false;
    unsigned generation_ = 0;
};

}  // namespace station
