/*
 * A chat body passes through parsing, the sender check and Submit(), which picks a log answer, a
 * state query or a relay by the command's name. Each route ends in one shared closure that marks
 * the turn over and calls Finish(), the single place where replies are sent. Station callbacks may
 * run inside Serve() or long after it, even once the service is destroyed, so they reach it
 * through a weak pointer.
 */
#include "CommandService.h"

#include <utility>

#include "Base64.h"
#include "Exchange.h"

namespace remote {

std::optional<Command> ParseCommand(std::string_view body) {
    const auto marker = body.find("at+");
    if (marker == std::string_view::npos) return std::nullopt;
    Command out;
    out.command = std::string(body.substr(marker + 3));
    const std::string_view command = out.command;
    out.name = std::string(command.substr(0, command.find_first_of("=?")));
    out.query = command.find('?') != std::string_view::npos;
    const auto equals = command.find('=');
    // The "=" counts only when it is what ended the name. "log1h=temp?" has it at 5, the name's
    // length, so the value is "temp"; "state?x=1" has it at 7, past the name "state", so the value
    // stays empty.
    if (equals != std::string_view::npos && equals == out.name.size()) {
        const std::string_view rest = command.substr(equals + 1);
        out.value = std::string(rest.substr(0, rest.find('?')));
    }
    return out;
}

std::optional<std::string> RelayReply(std::string_view answer) {
    const std::string_view text = answer.substr(0, answer.find('\0'));
    if (text.find("OK") == std::string_view::npos) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> EncodeStatePacket(std::string_view payload) {
    // Two bytes go to the length and the checksum, so a 32-byte packet carries at most 30 of
    // payload, which encodes to 44 characters.
    if (payload.empty() || payload.size() > station::kReplySize - 2) return std::nullopt;
    std::string packet;
    packet.reserve(payload.size() + 2);
    packet.push_back(static_cast<char>(payload.size()));
    packet.append(payload);
    // The checksum covers the payload alone, not the length byte before it.
    packet.push_back(static_cast<char>(station::XorChecksum(
        reinterpret_cast<const std::uint8_t*>(payload.data()), static_cast<int>(payload.size()))));
    return Base64Encode(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
}

// The service holds the only lasting owner of `self_`, so its destruction is what makes the
// callbacks' weak copies expire.
CommandService::CommandService(StationAccess& station, LogProvider* logs, Send send,
                               Notices notices)
    : station_(station),
      logs_(logs),
      send_(std::move(send)),
      notices_(std::move(notices)),
      self_(std::make_shared<CommandService*>(this)) {}

CommandService::~CommandService() = default;

CommandService::Outcome CommandService::Serve(const std::string& from, const std::string& type,
                                              const std::string& body) {
    if (type != "chat") return Outcome::Ignored;
    std::optional<Command> command = ParseCommand(body);
    if (!command) return Outcome::Ignored;
    if (!senders_.Allows(from)) {
        if (notices_.refused) notices_.refused(from, command->command);
        return Outcome::Refused;
    }
    // Shared with the callback, which may set it after Serve() has returned and its locals are
    // gone.
    auto over = std::make_shared<bool>(false);
    switch (Submit(Job{from, type, generation_}, *command, over)) {
        case StationAccess::Admission::Dropped:
            if (notices_.dropped) notices_.dropped(from, command->command);
            return Outcome::Dropped;
        case StationAccess::Admission::Refused:
            if (notices_.relayRefused) notices_.relayRefused(from, command->command);
            return Outcome::RelayRefused;
        case StationAccess::Admission::Accepted:
            break;
    }
    if (notices_.remoteParty) notices_.remoteParty(from);
    return *over ? Outcome::Handled : Outcome::Queued;
}

// Hands the command to the line; `over` is set when its turn has ended.
StationAccess::Admission CommandService::Submit(const Job& job, const Command& command,
                                                std::shared_ptr<bool> over) {
    // Answers that come after the service is gone find `self` expired.
    std::weak_ptr<CommandService*> self = self_;
    auto finish = [self, job, over](const std::optional<std::string>& body) {
        *over = true;
        if (const auto alive = self.lock()) (*alive)->Finish(job, body);
    };
    if (command.name == "log1h" || command.name == "log12h") {
        // The answer is made when the turn comes, so it uses the log provider set at that moment,
        // not at submission.
        return station_.Local(job.from, [self, finish, command] {
            const auto alive = self.lock();
            finish(alive ? std::optional<std::string>((*alive)->LogAnswer(command)) : std::nullopt);
        });
    }
    // Without a "?" the name "state" falls through and is relayed as plain text.
    if (command.name == "state" && command.query) {
        return station_.QueryState(job.from, [finish](std::optional<std::string> payload) {
            finish(payload ? EncodeStatePacket(*payload) : std::nullopt);
        });
    }
    // Only the name goes to the station; a value after "=" stays here.
    return station_.Relay(job.from, command.name, [finish](std::optional<std::string> answer) {
        finish(answer ? RelayReply(*answer) : std::nullopt);
    });
}

// An empty optional ends the turn silently. A job taken at generation 0 is likewise dropped once
// Reset() has moved the count to 1.
void CommandService::Finish(const Job& job, const std::optional<std::string>& body) {
    // A reply for a session that has since closed is not sent.
    if (!body || job.generation != generation_) return;
    send_(job.from, job.type, *body);
}

std::string CommandService::LogAnswer(const Command& command) {
    if (!logs_) return kNoLog;
    std::string answer = logs_->Answer(command.name, command.value);
    return answer.empty() ? std::string(kNoLog) : answer;
}

}  // namespace remote
