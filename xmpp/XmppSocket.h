// The engine's view of its TCP connection. The program wraps its QTcpSocket
// in it; unit tests use a double that records writes and feeds reads.
#pragma once

#include <cstdint>
#include <string>

class XmppSocket {
  public:
    virtual ~XmppSocket() = default;

    // Writes the whole text in one write; the count taken is not reported.
    virtual void SendText(const std::string& text) = 0;
    // Whether a write would go anywhere.
    virtual bool Connected() const = 0;
    // Received bytes waiting to be read.
    virtual std::int64_t ReceiveLength() = 0;
    // Everything that waits, possibly nothing.
    virtual std::string ReceiveText() = 0;
    // Drops the connection.
    virtual void Close() = 0;
};
