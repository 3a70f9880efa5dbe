#include "SerialReconnect.h"

namespace station {

SerialReconnect::SerialReconnect(Timers& timers, std::function<bool()> tryOpen, QObject* parent)
    : QObject(parent), timer_(timers.make()), tryOpen_(std::move(tryOpen)) {
    timer_->onTimeout = [this] { attempt(); };
}

SerialReconnect::~SerialReconnect() = default;

void SerialReconnect::setEnabled(bool on) {
    enabled_ = on;
    if (!active()) stop();
}

void SerialReconnect::setSeconds(int seconds) {
    seconds_ = seconds < 0 ? 0 : seconds;
    if (!active()) stop();
}

bool SerialReconnect::lost() {
    if (!active()) return false;
    // A failed try reports its own failure back here: the run goes on.
    if (inTry_) return false;
    if (retrying_) {
        // Lost again while a try is pending (a fault right after reopening).
        if (!timer_->isActive()) schedule();
        return false;
    }
    retrying_ = true;
    tries_ = 0;
    schedule();
    return true;
}

void SerialReconnect::stop() {
    timer_->stop();
    retrying_ = false;
    tries_ = 0;
}

void SerialReconnect::schedule() {
    timer_->start(seconds_ * 1000);
}

void SerialReconnect::attempt() {
    if (!retrying_) return;
    ++tries_;
    inTry_ = true;
    const bool open = tryOpen_();
    inTry_ = false;
    if (!retrying_) return;  // the try handed the port to someone else
    if (!open) return schedule();
    const int tries = tries_;
    retrying_ = false;
    tries_ = 0;
    Q_EMIT linkBack(tries);
}

}  // namespace station
