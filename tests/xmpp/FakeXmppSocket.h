// Socket double for the engine: records every write, hands out scripted
// reads one chunk at a time, and keeps posted tasks until a test runs them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "XmppSocket.h"

class FakeXmppSocket : public XmppSocket {
  public:
    void SendText(const std::string& text) override { writes.push_back(text); }
    std::int64_t ReceiveLength() override {
        return reads.empty() ? 0 : static_cast<std::int64_t>(reads.front().size());
    }
    std::string ReceiveText() override {
        if (reads.empty()) return {};
        std::string chunk = std::move(reads.front());
        reads.pop_front();
        return chunk;
    }
    // No waiting: the next scripted chunk is there or the wait has timed out.
    bool WaitForData(int) override {
        ++waits;
        return !reads.empty();
    }
    void Close() override { closed = true; }
    void Post(std::function<void()> task) override { posted.push_back(std::move(task)); }

    void RunPosted() {
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.erase(posted.begin());
            task();
        }
    }
    std::string AllWrites() const {
        std::string all;
        for (const std::string& w : writes) all += w;
        return all;
    }

    std::vector<std::string> writes;
    std::deque<std::string> reads;
    std::vector<std::function<void()>> posted;
    int waits = 0;
    bool closed = false;
};
