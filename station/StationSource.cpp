#include "StationSource.h"

#include "StationLink.h"

namespace station {

bool SerialSource::busy() const {
    return link_.busy();
}

void SerialSource::query(const std::string& command, Done done) {
    link_.exchange(command, ReplyEnd::Packet, [done = std::move(done)](const ExchangeResult& r) {
        switch (r.kind) {
            case ExchangeResult::Kind::Reply: {
                ReplyBuffer payload{};
                const int n = CheckStatePacket(r.bytes.data(), r.count, payload);
                if (n <= 0) return done(PollResult::NoAnswer());
                return done(PollResult::Payload({payload.begin(), payload.begin() + n}));
            }
            case ExchangeResult::Kind::NoAnswer:
                return done(PollResult::NoAnswer());
            case ExchangeResult::Kind::WriteFailed:
                return done(PollResult::WriteFailed());
            case ExchangeResult::Kind::PortFault:
                return done(PollResult::Fault(r.text));
        }
    });
}

}  // namespace station
