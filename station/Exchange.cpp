/*
 * Checks a state reply against its length byte and checksum, and works out when silence ends a
 * reply.
 */
#include "Exchange.h"

#include <algorithm>

namespace station {

std::uint8_t XorChecksum(const std::uint8_t* bytes, int count) {
    std::uint8_t sum = 0;
    for (int i = 0; i < count; ++i) sum ^= bytes[i];
    return sum;
}

int CheckStatePacket(const std::uint8_t* reply, int count, ReplyBuffer& payload) {
    if (count < 1) return 0;
    const int n = reply[0];
    if (count < n + 2 || n + 2 > kReplySize) return 0;
    if (XorChecksum(reply + 1, n) != reply[1 + n]) return 0;
    std::copy(reply + 1, reply + 1 + n, payload.begin());
    return n;
}

int InterCharGapMs(const SerialSettings& settings) {
    // A rate of 0 would divide by zero; at 1200 the gap is 34 ms, at 9600 the 5 ms become 20.
    const int bps = std::max(1, settings.bitsPerSecond());
    // Ten bits a character (start, eight data, stop); round up.
    const int fourChars = (4 * 10 * 1000 + bps - 1) / bps;
    return std::max(20, fourChars);
}

}  // namespace station
