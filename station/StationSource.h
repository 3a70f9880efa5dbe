// Where a poll's answer comes from. The serial way asks the station on the
// port; the client way (a server copy over XMPP) is another source with the
// same face, so the model that turns answers into readings does not care.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace station {

struct PollResult {
    enum class Kind {
        Payload,      // a valid state packet; `payload` holds its n > 0 bytes
        NoAnswer,     // nothing usable came (silence, bad packet, n = 0)
        WriteFailed,  // the command could not be sent
        Fault,        // the link failed; `text` says how
    };
    Kind kind = Kind::NoAnswer;
    std::vector<std::uint8_t> payload;
    std::string text;

    static PollResult Payload(std::vector<std::uint8_t> bytes) {
        return {Kind::Payload, std::move(bytes), {}};
    }
    static PollResult NoAnswer() { return {}; }
    static PollResult WriteFailed() { return {Kind::WriteFailed, {}, {}}; }
    static PollResult Fault(std::string why) { return {Kind::Fault, {}, std::move(why)}; }
};

class StationSource {
  public:
    using Done = std::function<void(const PollResult&)>;
    virtual ~StationSource() = default;
    // True while a query is under way; a polling tick then does nothing.
    virtual bool busy() const = 0;
    // Asks for a state packet with `command`; `done` runs once, later.
    virtual void query(const std::string& command, Done done) = 0;
};

class StationLink;
struct ExchangeResult;

// A state exchange's outcome as a poll's: the payload of a valid packet, or
// why there is none.
PollResult PollResultOf(const ExchangeResult& r);

// The serial way: the station on the port, through StationLink.
class SerialSource final : public StationSource {
  public:
    explicit SerialSource(StationLink& link) : link_(link) {}
    bool busy() const override;
    void query(const std::string& command, Done done) override;

  private:
    StationLink& link_;
};

}  // namespace station
