// Socket double for the engine: records every write and hands out scripted
// reads one chunk at a time. Writes go nowhere while it is not connected.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "XmppSocket.h"

class FakeXmppSocket : public XmppSocket {
  public:
    void SendText(const std::string& text) override {
        if (connected) writes.push_back(text);
    }
    bool Connected() const override { return connected; }
    std::int64_t ReceiveLength() override {
        return reads.empty() ? 0 : static_cast<std::int64_t>(reads.front().size());
    }
    std::string ReceiveText() override {
        if (reads.empty()) return {};
        std::string chunk = std::move(reads.front());
        reads.pop_front();
        return chunk;
    }
    void Close() override {
        closed = true;
        connected = false;
    }
    bool Encrypted() const override { return encrypted; }
    bool StartEncryption() override {
        ++startTlsCalls;
        return canEncrypt;
    }

    std::string AllWrites() const {
        std::string all;
        for (const std::string& w : writes) all += w;
        return all;
    }
    // The writes since the last call, one text.
    std::string TakeWrites() {
        std::string all = AllWrites();
        writes.clear();
        return all;
    }

    std::vector<std::string> writes;
    std::deque<std::string> reads;
    bool connected = true;
    bool closed = false;
    bool encrypted = false;  // set by the test once a handshake "succeeded"
    bool canEncrypt = true;
    int startTlsCalls = 0;
};
