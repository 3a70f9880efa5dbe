// The state reply packet (length byte n, n payload bytes, XOR checksum)
// and the timing rules of one exchange with the station's controller.
#pragma once

#include <array>
#include <cstdint>

#include "SerialSettings.h"

namespace station {

// Every reply is received into a block of this size, so a state packet
// carries at most 30 payload bytes.
inline constexpr int kReplySize = 32;
using ReplyBuffer = std::array<std::uint8_t, kReplySize>;
// A text answer relayed for a remote client may be longer; it still ends at
// the quiet gap.
inline constexpr int kRelayReplySize = 256;
using LongReplyBuffer = std::array<std::uint8_t, kRelayReplySize>;

// How long the station has for the first byte of its answer.
inline constexpr int kFirstByteWaitMs = 500;
// The same for a text command relayed for a remote client.
inline constexpr int kRelayFirstByteWaitMs = 1000;

// How the end of a reply is recognised.
enum class ReplyEnd {
    Packet,  // n + 2 bytes, n from the first byte
    Line,    // the first line feed
    Quiet,   // only the quiet gap or a full buffer (of kRelayReplySize)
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

}  // namespace station
