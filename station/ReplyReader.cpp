/*
 * Gathers one reply at a time into a fixed buffer; start() must come before each reply, since
 * completion, once set, holds until then.
 */
#include "ReplyReader.h"

#include <algorithm>

namespace station {

void ReplyReader::start(ReplyEnd end) {
    end_ = end;
    count_ = 0;
    limit_ = end == ReplyEnd::Quiet ? kRelayReplySize : kReplySize;
    complete_ = false;
}

bool ReplyReader::feed(const std::uint8_t* data, int count) {
    const int taken = std::clamp(count, 0, room());
    for (int i = 0; i < taken; ++i) {
        const std::uint8_t b = data[i];
        buffer_[static_cast<std::size_t>(count_++)] = b;
        if (end_ == ReplyEnd::Line && b == '\n') complete_ = true;
    }
    // buffer_[0] is the payload length n: for n = 5 the packet ends at 7 bytes.
    if (end_ == ReplyEnd::Packet && count_ > 0 && count_ >= buffer_[0] + 2) complete_ = true;
    if (count_ >= limit_) complete_ = true;
    return complete_;
}

}  // namespace station
