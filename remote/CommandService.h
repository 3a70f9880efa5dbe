// The server copy's command service: chat bodies holding an "at+" command
// from an allowed sender are answered from the station (state packet in
// Base64, relayed text commands) or from the log provider. Everything is
// asynchronous: the station is asked through StationAccess (the line's
// gatekeeper), which orders and bounds the work and calls back when its
// turn is over, and replies go out through a send function, each to the
// sender of its own command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "LineGate.h"
#include "Senders.h"

namespace remote {

// What the service needs of the station line. `from` is the sender's full
// JID, by which the waiting work is bounded. Each operation that admits its
// work calls `done` (or `run`) exactly once, later or at once, on the thread
// that called it; work that is not admitted is never called.
class StationAccess {
  public:
    // The line gatekeeper's own answer: Accepted, Dropped (too much is
    // waiting, of this sender or in all), Refused (a relayed name that may
    // not reach the line).
    using Admission = station::Admission;
    // The payload of a valid state packet (its length byte and checksum
    // already checked and removed), or nothing on any failure.
    using StateDone = std::function<void(std::optional<std::string> payload)>;
    // The raw bytes read after the name was written (first byte within
    // 1000 ms, then up to 256 bytes, ending at the quiet gap), or nothing
    // when no byte came.
    using RelayDone = std::function<void(std::optional<std::string> answer)>;

    // Sends "at+state?" (or shares one on its way) and reads its packet.
    virtual Admission QueryState(const std::string& from, StateDone done) = 0;
    // Writes `name` as plain text, with no line ending, and reads the answer.
    // The name may be empty ("at+" alone): nothing is written, but the
    // answer is still waited for.
    virtual Admission Relay(const std::string& from, const std::string& name, RelayDone done) = 0;
    // Work that needs no line (a log answer) but waits its turn.
    virtual Admission Local(const std::string& from, std::function<void()> run) = 0;

  protected:
    virtual ~StationAccess() = default;
};

// Answers the chart log commands. `name` is "log1h" or "log12h", `kind` the
// value kind asked for (the text after "="). The kind comes from the remote
// sender: treat it as data, never as part of a query or a path.
class LogProvider {
  public:
    virtual std::string Answer(const std::string& name, const std::string& kind) = 0;

  protected:
    virtual ~LogProvider() = default;
};

// Answer of the log commands when there is no history to ask.
inline constexpr const char* kNoLog = "n/a";

// A command cut from a chat body.
struct Command {
    std::string command;  // everything after the first "at+"
    std::string name;     // up to the first "=" or "?"
    std::string value;    // after the first "=", up to the next "?"
    bool query = false;   // a "?" anywhere in the command
};

// Finds the first "at+" in `body`; nothing when there is none.
std::optional<Command> ParseCommand(std::string_view body);

// The relayed answer as it is replied: the text up to its first NUL, and
// only when it contains "OK".
std::optional<std::string> RelayReply(std::string_view answer);

// The state packet rebuilt for the wire: Base64 of n, the payload and its
// XOR checksum. Nothing for an empty payload or one too long for a packet.
std::optional<std::string> EncodeStatePacket(std::string_view payload);

class CommandService {
  public:
    using Send = std::function<void(const std::string& to, const std::string& type,
                                    const std::string& body)>;

    enum class Outcome {
        Ignored,       // not "chat", or no "at+" in the body
        Refused,       // sender not allowed: nothing sent, nothing asked
        Handled,       // over before Serve returned (a log command with nothing
                       // ahead, or a station that answered at once)
        Queued,        // waits for the station (or for the exchanges ahead)
        Dropped,       // too much was waiting
        RelayRefused,  // a name that may not reach the line: no reply
    };

    // What the window and the journal hear of; each may be left empty.
    struct Notices {
        // The sender became the attached client (the window shows it in
        // `PlRemoteJID`).
        std::function<void(const std::string& from)> remoteParty;
        // A sender that is not allowed, or a command the full queue dropped.
        std::function<void(const std::string& from, const std::string& command)> refused;
        std::function<void(const std::string& from, const std::string& command)> dropped;
        // A relayed name refused (too long, a control byte, a radio command).
        std::function<void(const std::string& from, const std::string& command)> relayRefused;
    };

    // Neither the station nor the log provider is owned; the log provider
    // may be null (the log commands then answer "n/a").
    CommandService(StationAccess& station, LogProvider* logs, Send send, Notices notices = {});
    ~CommandService();
    CommandService(const CommandService&) = delete;
    CommandService& operator=(const CommandService&) = delete;

    // Who may command the station; nobody until it is set.
    void SetSenders(SenderCheck senders) { senders_ = std::move(senders); }
    void SetLogProvider(LogProvider* logs) { logs_ = logs; }

    // Handles one message event of the session: `from` is the sender's
    // full JID. Refused, dropped and ignored messages change nothing and
    // send nothing.
    Outcome Serve(const std::string& from, const std::string& type, const std::string& body);

    // Forgets the replies of the commands still waiting or under way (the
    // session closed); their exchanges run to their end.
    void Reset() { ++generation_; }

  private:
    struct Job {
        std::string from;
        std::string type;
        std::uint64_t generation = 0;
    };

    StationAccess::Admission Submit(const Job& job, const Command& command,
                                    std::shared_ptr<bool> over);
    void Finish(const Job& job, const std::optional<std::string>& body);
    std::string LogAnswer(const Command& command);

    StationAccess& station_;
    LogProvider* logs_;
    Send send_;
    Notices notices_;
    SenderCheck senders_;
    std::uint64_t generation_ = 0;
    // Station callbacks that come after the service is gone find this expired.
    std::shared_ptr<CommandService*> self_;
};

}  // namespace remote
