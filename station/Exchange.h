// One command exchange with the station's controller over the serial port,
// and the state reply packet: length byte n, n payload bytes, XOR checksum.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ComPort.h"
#include "Dialogs.h"

namespace station {

// Every reply is received into a block of this size, so a state packet
// carries at most 30 payload bytes.
inline constexpr int kReplySize = 32;
using ReplyBuffer = std::array<std::uint8_t, kReplySize>;

// What the exchanges need from the window that holds the link: its mode
// flags, the polling timer and the message boxes.
class Host {
  public:
    virtual bool serialMode() const = 0;
    virtual bool xmppMode() const = 0;
    virtual void stopPolling() = 0;
    virtual void startPolling() = 0;
    virtual Dialogs& dialogs() = 0;

  protected:
    ~Host() = default;
};

// How the end of a reply is recognised.
enum class ReplyEnd {
    Packet,  // n + 2 bytes, n from the first byte
    Line,    // the first line feed
};

// Exclusive OR of `count` bytes, starting from 0.
std::uint8_t XorChecksum(const std::uint8_t* bytes, int count);

// Checks a received state packet. Returns n and copies the payload when the
// reply holds at least n + 2 bytes and the checksum matches; 0 otherwise
// (an empty packet also gives 0).
int CheckStatePacket(const std::uint8_t* reply, int count, ReplyBuffer& payload);

// Quiet time after which a reply counts as over: four character times at
// the port's rate, but never under 20 ms.
int InterCharGapMs(const SerialSettings& settings);

// One raw exchange: purge, one write, then up to 500 ms for the first byte
// and the rest of the reply until `end` is seen, the line stays quiet for
// InterCharGapMs, or the buffer is full. A failed write stops polling and
// shows a message. Port faults are not caught here.
bool SendAndReceive(ComPort& port, Host& host, const std::uint8_t* command, int length,
                    ReplyBuffer& reply, int& count, ReplyEnd end);

// A text command answered by a line. On success `answer` holds the text up
// to the first line feed (a carriage return before it stays), NUL-ended.
bool SendLineCommand(ComPort& port, Host& host, std::string_view text, ReplyBuffer& answer);

// Asks for a state packet; returns its payload length n (payload copied) or
// 0 on any failure. Port faults are not caught here.
int QueryStation(ComPort& port, Host& host, std::string_view command, ReplyBuffer& payload);

}  // namespace station
