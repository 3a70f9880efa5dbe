/*
 * Turns a finished serial exchange into a poll result and hands it to the callback given to
 * query().
 */
#include "StationSource.h"

#include "StationLink.h"

namespace station {

bool SerialSource::busy() const {
    return link_.busy();
}

PollResult PollResultOf(const ExchangeResult& r) {
    switch (r.kind) {
        case ExchangeResult::Kind::Reply: {
            ReplyBuffer payload{};
            const int n = CheckStatePacket(r.bytes.data(), r.count, payload);
            // A bad packet and an empty one both end here, so a Payload result holds at least one
            // byte.
            if (n <= 0) return PollResult::NoAnswer();
            return PollResult::Payload({payload.begin(), payload.begin() + n});
        }
        case ExchangeResult::Kind::NoAnswer:
            break;
        case ExchangeResult::Kind::WriteFailed:
            return PollResult::WriteFailed();
        case ExchangeResult::Kind::PortFault:
            return PollResult::Fault(r.text);
    }
    return PollResult::NoAnswer();
}

void SerialSource::query(const std::string& command, Done done) {
    // The callback moves into the lambda so that it outlives query(), as the exchange ends later.
    link_.exchange(command, ReplyEnd::Packet,
                   [done = std::move(done)](const ExchangeResult& r) { done(PollResultOf(r)); });
}

}  // namespace station
