#include "StationLink.h"

#include <algorithm>
#include <cstring>

namespace station {

bool LineOf(const ExchangeResult& result, std::string& line) {
    if (result.kind != ExchangeResult::Kind::Reply) return false;
    const auto* begin = result.bytes.data();
    const auto* lf = static_cast<const std::uint8_t*>(
        std::memchr(begin, '\n', static_cast<std::size_t>(result.count)));
    if (!lf) return false;
    line.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(lf - begin));
    return true;
}

StationLink::StationLink(ComPort& port, Timers& timers, QObject* parent)
    : QObject(parent),
      port_(port),
      firstByte_(timers.make()),
      gap_(timers.make()),
      kick_(timers.make()) {
    firstByte_->onTimeout = [this] { firstByteWaitOver(); };
    gap_->onTimeout = [this] { quietGapOver(); };
    kick_->onTimeout = [this] {
        deliverHeld();
        startNext();
    };
    port_.onReadyRead = [this] { readAvailable(); };
    port_.onBytesWritten = [this] { written(); };
    port_.onFault = [this](const std::string& text) { onPortFault(text); };
}

StationLink::~StationLink() {
    port_.onReadyRead = nullptr;
    port_.onBytesWritten = nullptr;
    port_.onFault = nullptr;
}

void StationLink::exchange(std::string command, ReplyEnd end, Done done, int firstByteMs) {
    queue_.push_back({std::move(command), end, std::move(done), firstByteMs});
    if (running_ || kick_->isActive()) return;
    // An idle link sends at once; an outcome known at once (a fault, a
    // failed write) is held for the event loop's next turn.
    inCall_ = true;
    startNext();
    inCall_ = false;
}

void StationLink::cancel() {
    queue_.clear();
    held_ = {};
    running_ = false;
    draining_ = false;
    firstByte_->stop();
    gap_->stop();
    kick_->stop();
    faultText_.clear();
}

void StationLink::startNext() {
    if (running_ || queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    ++exchanges_;
    reader_.start(current_.end);
    heldAtGap_ = 0;
    if (!faultText_.empty()) return finish(ExchangeResult::Kind::PortFault, faultText_);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(current_.command.data());
    const int length = static_cast<int>(current_.command.size());
    int written = 0;
    try {
        port_.clearBuffer(true, true);
        // A state packet is told once it should all be in, when its length
        // is known from the last one; otherwise the first byte is told, for
        // its length.
        const bool expect = current_.end == ReplyEnd::Packet && packetBytes_ > 0;
        written = port_.write(bytes, length);
        port_.setReadThreshold(expect ? packetBytes_ : 1);
    } catch (const EComPort& e) {
        return finish(ExchangeResult::Kind::PortFault, e.what());
    }
    if (!running_) return;  // a fault reported from inside the write
    if (written != length) return finish(ExchangeResult::Kind::WriteFailed);
    Q_EMIT commandWritten(current_.command);
    // The first-byte wait starts once the command has gone to the device;
    // until then it also allows for the command's own time on the wire.
    draining_ = port_.bytesToWrite() > 0;
    firstByte_->start(current_.firstByteMs + (draining_ ? WireTimeMs(length) : 0));
    if (port_.inputCount() > 0) readAvailable();
}

int StationLink::WireTimeMs(int bytes) const {
    const int bps = std::max(1, port_.settings().bitsPerSecond());
    return (bytes * 10 * 1000 + bps - 1) / bps;
}

void StationLink::written() {
    if (!running_ || !draining_ || port_.bytesToWrite() > 0) return;
    draining_ = false;
    if (reader_.empty()) firstByte_->start(current_.firstByteMs);
}

void StationLink::readAvailable() {
    if (!running_) return;  // bytes outside an exchange are purged by the next
    int waiting = port_.inputCount();
    while (waiting > 0 && !reader_.complete()) {
        std::uint8_t chunk[kRelayReplySize];
        const int want = std::min(waiting, reader_.room() > 0 ? reader_.room() : kRelayReplySize);
        const int got = port_.read(chunk, want);
        if (got <= 0) break;
        reader_.feed(chunk, got);
        waiting = port_.inputCount();
    }
    if (reader_.empty()) return;
    heldAtGap_ = 0;
    firstByte_->stop();
    if (reader_.complete()) {
        if (current_.end == ReplyEnd::Packet) packetBytes_ = reader_.count();
        return finish(ExchangeResult::Kind::Reply);
    }
    // The rest of a packet of known length comes with one notice.
    if (current_.end == ReplyEnd::Packet)
        port_.setReadThreshold(std::min(reader_.bytes()[0] + 2 - reader_.count(), reader_.room()));
    // Every byte moves the quiet gap on; the timer is not restarted for it.
    gap_->extend(InterCharGapMs(port_.settings()));
}

void StationLink::firstByteWaitOver() {
    if (!running_) return;
    if (port_.heldInput() == 0) return finish(ExchangeResult::Kind::NoAnswer);
    // Bytes came, but fewer than the packet expected: they are read now
    // and the exchange goes on from them.
    port_.setReadThreshold(1);
    if (running_) readAvailable();
}

void StationLink::quietGapOver() {
    if (!running_) return;
    const int held = port_.heldInput();
    if (held > heldAtGap_) {
        // Bytes came during the gap, held below the read threshold: the
        // line was not quiet, and the gap starts over. They stay held, so
        // the rest of the packet still comes with one notice.
        heldAtGap_ = held;
        gap_->extend(InterCharGapMs(port_.settings()));
        return;
    }
    if (held > 0) {
        // A whole gap without a byte: what is held is the reply's end.
        port_.setReadThreshold(1);
        if (running_) readAvailable();
        if (!running_) return;
    }
    finish(ExchangeResult::Kind::Reply);
}

void StationLink::deliverHeld() {
    if (!held_.done) return;
    Held held = std::move(held_);
    held_ = {};
    held.done(held.result);
}

void StationLink::finish(ExchangeResult::Kind kind, std::string text) {
    if (!running_) return;  // over already (a fault told from inside a write)
    ExchangeResult result;
    result.kind = kind;
    result.text = std::move(text);
    if (kind == ExchangeResult::Kind::Reply) {
        result.bytes = reader_.bytes();
        result.count = reader_.count();
        if (result.count == 0) result.kind = ExchangeResult::Kind::NoAnswer;
    }
    firstByte_->stop();
    gap_->stop();
    running_ = false;
    draining_ = false;
    Done done = std::move(current_.done);
    current_ = {};
    if (inCall_) {
        held_ = {std::move(done), std::move(result)};
        kick_->start(0);
        return;
    }
    if (!queue_.empty()) kick_->start(0);
    if (done) done(result);
}

void StationLink::onPortFault(const std::string& text) {
    if (running_) return finish(ExchangeResult::Kind::PortFault, text);
    faultText_ = text;
}

}  // namespace station
