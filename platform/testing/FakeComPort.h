// ComPort double: scripted replies, recorded writes, injectable faults.
#pragma once

#include <deque>
#include <vector>

#include "ComPort.h"

class FakeComPort : public ComPort {
  public:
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
        if (in) input.clear();
    }
    bool waitForRxChar(int timeoutMs) override {
        if (faultCode) throw EComPort(faultCode, "device fault");
        lastWaitMs = timeoutMs;
        return !input.empty();
    }
    int inputCount() override { return static_cast<int>(input.size()); }
    int read(std::uint8_t* data, int count) override {
        int n = 0;
        while (n < count && !input.empty()) {
            data[n++] = input.front();
            input.pop_front();
        }
        return n;
    }

    // Each write moves the next scripted reply into the input buffer.
    std::deque<std::vector<std::uint8_t>> replies;
    std::deque<std::uint8_t> input;
    std::vector<std::vector<std::uint8_t>> writes;
    int failOpenCode = 0;  // non-zero: open() throws EComPort with it
    int faultCode = 0;     // non-zero: I/O throws EComPort with it
    bool shortWrite = false;
    int purges = 0;
    int lastWaitMs = -1;

  private:
    bool open_ = false;
};
