// The engine's view of its TCP connection. The program wraps its QTcpSocket
// (a QSslSocket when TLS may be used) in it; unit tests use a double that
// records writes and feeds reads.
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
    // Whether the connection is encrypted (TLS handshake done and verified).
    virtual bool Encrypted() const { return false; }
    // Starts the TLS handshake on the connection (after the server's STARTTLS
    // <proceed/>); the owner hears of its end. False when this transport
    // cannot encrypt.
    virtual bool StartEncryption() { return false; }
};
