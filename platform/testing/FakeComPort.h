// ComPort double: scripted replies, injected bytes and faults, recorded
// writes, a read threshold as a serial line has. A port with no scripted
// reply never answers.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ComPort.h"
#include "Timers.h"

class FakeComPort : public ComPort {
  public:
    using Bytes = std::vector<std::uint8_t>;

    bool connected() const override { return open_; }
    void open() override {
        if (failOpenCode) throw EComPort(failOpenCode, "open failed");
        if (open_) return;
        open_ = true;
        if (onAfterOpen) onAfterOpen();
    }
    void close() override {
        if (!open_) return;
        open_ = false;
        if (onAfterClose) onAfterClose();
    }
    int write(const std::uint8_t* data, int count) override {
        if (faultCode) throw EComPort(faultCode, "device fault");
        writes.emplace_back(data, data + count);
        if (shortWrite) return count - 1;
        if (holdWrites) {
            pendingOut += count;
            return count;
        }
        // The next scripted reply is waiting as soon as the command is out.
        if (!replies.empty()) {
            const auto& r = replies.front();
            input.insert(input.end(), r.begin(), r.end());
            replies.pop_front();
        }
        return count;
    }
    void clearBuffer(bool in, bool) override {
        if (faultCode) throw EComPort(faultCode, "device fault");
        ++purges;
        if (in) {
            input.clear();
            held.clear();
        }
    }
    int inputCount() override { return static_cast<int>(input.size()); }
    int bytesToWrite() const override { return pendingOut; }
    int read(std::uint8_t* data, int count) override {
        int n = 0;
        while (n < count && !input.empty()) {
            data[n++] = input.front();
            input.pop_front();
        }
        return n;
    }

    // Like a serial line's minimum read count: injected bytes are held
    // until this many have come, then told at once. With lookBy(), also
    // as the real port looks by the clock: a threshold above one holds at
    // most until its bytes should have come (ten bits a byte at the
    // settings' rate); then what has come is told, and every byte after it.
    void setReadThreshold(int count) override {
        threshold = count < 1 ? 1 : count;
        if (clock_ && look_) clock_->Cancel(look_);
        look_ = 0;
        if (clock_ && threshold > 1) {
            const int bps = settings_.bitsPerSecond() > 0 ? settings_.bitsPerSecond() : 9600;
            const int ms = (threshold * 10 * 1000 + bps - 1) / bps;
            look_ = clock_->Start(ms, [this] {
                look_ = 0;
                threshold = 1;
                release();
            });
        }
        release();
    }
    void lookBy(Timers& timers) { clock_ = &timers; }
    int heldInput() override { return static_cast<int>(held.size()); }

    // Bytes arriving from the line, as the event loop would report them.
    void inject(const Bytes& bytes) {
        held.insert(held.end(), bytes.begin(), bytes.end());
        release();
    }
    void inject(const std::string& text) { inject(Bytes(text.begin(), text.end())); }
    // The held bytes go to the device; the next scripted reply follows.
    void drain() {
        pendingOut = 0;
        if (!replies.empty()) {
            const auto& r = replies.front();
            input.insert(input.end(), r.begin(), r.end());
            replies.pop_front();
        }
        if (onBytesWritten) onBytesWritten();
    }
    // The device failing (unplugged, hung up).
    void fail(const std::string& text) {
        if (onFault) onFault(text);
    }
    // The writes as text, in order.
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& w : writes) out.emplace_back(w.begin(), w.end());
        return out;
    }

    // Each write moves the next scripted reply into the input buffer.
    std::deque<Bytes> replies;
    std::deque<std::uint8_t> input;
    std::vector<Bytes> writes;
    int failOpenCode = 0;  // non-zero: open() throws EComPort with it
    int faultCode = 0;     // non-zero: write and purge throw EComPort with it
    bool shortWrite = false;
    bool holdWrites = false;  // writes stay in the output until drain()
    int pendingOut = 0;
    int purges = 0;

    std::deque<std::uint8_t> held;  // come, but below the read threshold
    int threshold = 1;
    int notices = 0;  // onReadyRead calls

  private:
    Timers* clock_ = nullptr;
    Timers::Id look_ = 0;

    void release() {
        if (held.empty() || static_cast<int>(held.size()) < threshold) return;
        input.insert(input.end(), held.begin(), held.end());
        held.clear();
        ++notices;
        if (onReadyRead) onReadyRead();
    }

    bool open_ = false;
};
