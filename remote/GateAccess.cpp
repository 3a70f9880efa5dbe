/*
 * Adapts the gatekeeper's result structures to the optional strings the command service expects,
 * passing each admission verdict straight back. Whatever kind of failure the line reports, the
 * caller sees only an empty optional.
 */
#include "GateAccess.h"

namespace remote {

StationAccess::Admission GateStationAccess::QueryState(const std::string& from, StateDone done) {
    return gate_.queryState(from, [done = std::move(done)](const station::PollResult& r) {
        if (r.kind != station::PollResult::Kind::Payload) return done(std::nullopt);
        done(std::string(r.payload.begin(), r.payload.end()));
    });
}

StationAccess::Admission GateStationAccess::Relay(const std::string& from, const std::string& name,
                                                  RelayDone done) {
    return gate_.relay(from, name, [done = std::move(done)](const station::ExchangeResult& r) {
        // The count is tested before the cast below, where a negative one would turn into a huge
        // length.
        if (r.kind != station::ExchangeResult::Kind::Reply || r.count <= 0)
            return done(std::nullopt);
        done(std::string(reinterpret_cast<const char*>(r.bytes.data()),
                         static_cast<std::size_t>(r.count)));
    });
}

StationAccess::Admission GateStationAccess::Local(const std::string& from,
                                                  std::function<void()> run) {
    return gate_.local(from, std::move(run));
}

}  // namespace remote
