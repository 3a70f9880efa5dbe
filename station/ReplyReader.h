// The station's reply as it comes off the line, apart from any port: it is
// given bytes as they arrive and says when the reply is complete (n + 2
// bytes of a packet, a line feed, or a full buffer: 32 bytes, or 256 for a
// reply ended by the quiet gap alone). The quiet gap that
// also ends a reply is the link's timer; the reader only holds the bytes.
#pragma once

#include <cstdint>

#include "Exchange.h"

namespace station {

class ReplyReader {
  public:
    // Starts a new reply ended as `end` says.
    void start(ReplyEnd end);
    // Takes up to the free room of the buffer from `data`; bytes beyond it
    // are dropped. Returns complete().
    bool feed(const std::uint8_t* data, int count);
    // Room left in the buffer.
    int room() const { return limit_ - count_; }
    bool complete() const { return complete_; }
    bool empty() const { return count_ == 0; }
    int count() const { return count_; }
    const LongReplyBuffer& bytes() const { return buffer_; }

  private:
    LongReplyBuffer buffer_{};
    int count_ = 0;
    int limit_ = kReplySize;
    ReplyEnd end_ = ReplyEnd::Packet;
    bool complete_ = false;
};

}  // namespace station
