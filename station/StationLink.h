// One command exchange at a time with the station's controller on the
// serial port, driven by the port's ready-read callback and two single-shot
// timers (first-byte wait, quiet gap). Nothing here waits: each exchange
// ends later with a value handed to its callback. The first-byte wait
// starts once the command has gone to the device. Requests made while one
// runs wait their turn, so the wire sees them one after the other. Once a
// packet's length byte is in, the port is asked to tell only when the rest
// has come, so a reply wakes the program twice rather than once a byte.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ComPort.h"
#include "ReplyReader.h"
#include "Timers.h"

namespace station {

struct ExchangeResult {
    enum class Kind {
        Reply,        // bytes came (complete, or cut by the quiet gap)
        NoAnswer,     // nothing within the first-byte wait
        WriteFailed,  // the port took fewer bytes than the command has
        PortFault,    // the device failed; `text` says how
    };
    Kind kind = Kind::NoAnswer;
    LongReplyBuffer bytes{};
    int count = 0;
    std::string text;
};

// A line answer: the text up to the first line feed (a carriage return
// before it stays); nothing when the reply holds no line feed.
bool LineOf(const ExchangeResult& result, std::string& line);

class StationLink : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const ExchangeResult&)>;

    StationLink(ComPort& port, Timers& timers, QObject* parent = nullptr);
    ~StationLink() override;

    // True while an exchange runs or waits, or its outcome is still to be
    // handed over.
    bool busy() const { return running_ || !queue_.empty() || held_.done; }

    // Purges the port, writes `command` once and collects the reply until it
    // is complete, the line falls quiet, or the first byte does not come in
    // time (`firstByteMs`). `done` runs once with the outcome, never from
    // inside this call.
    void exchange(std::string command, ReplyEnd end, Done done, int firstByteMs = kFirstByteWaitMs);

    // Drops the exchange under way and those waiting, without calling them
    // (the port was closed).
    void cancel();

    int exchanges() const { return exchanges_; }

  Q_SIGNALS:
    // A command went out on the wire.
    void commandWritten(const std::string& command);

  private:
    struct Request {
        std::string command;
        ReplyEnd end;
        Done done;
        int firstByteMs = kFirstByteWaitMs;
    };
    void startNext();
    void readAvailable();
    // The port sent some of the command on to the device.
    void written();
    // Time the line takes to carry `bytes` at the port's rate.
    int WireTimeMs(int bytes) const;
    void firstByteWaitOver();
    void quietGapOver();
    void finish(ExchangeResult::Kind kind, std::string text = {});
    void deliverHeld();
    void onPortFault(const std::string& text);

    ComPort& port_;
    std::unique_ptr<OneShotTimer> firstByte_;
    std::unique_ptr<OneShotTimer> gap_;
    // Starts queued requests, and hands over an outcome known inside
    // exchange(), off the caller's stack.
    std::unique_ptr<OneShotTimer> kick_;
    std::deque<Request> queue_;
    Request current_;
    bool running_ = false;
    bool draining_ = false;  // the command has not all gone to the device
    int heldAtGap_ = 0;      // bytes held below the read threshold at the last gap
    int packetBytes_ = 0;    // the length of the last whole state packet
    bool inCall_ = false;    // inside exchange(): an outcome is held, not handed over
    struct Held {
        Done done;
        ExchangeResult result;
    };
    Held held_;
    ReplyReader reader_;
    std::string faultText_;  // a fault seen while idle, for the next exchange
    int exchanges_ = 0;
};

}  // namespace station
