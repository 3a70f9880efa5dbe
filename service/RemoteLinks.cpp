/*
 * Carries two kinds of chat request over the session: log requests, whose answer reaches the
 * caller as optional text, and state polls, whose answer becomes a PollResult. Both hold a weak
 * pointer tied to their source and drop an answer that comes after it is gone. Log requests are
 * also numbered, so that only the newest can be answered, while polls raise a pending flag
 * instead.
 */
#include "RemoteLinks.h"

#include <QTimer>

#include "ClientPacket.h"

void SessionLogSource::requestLog(const std::string& to, const std::string& body,
                                  std::function<void(std::optional<std::string>)> done) {
    // A new request supersedes the one before it, just as cancel() does: the answer to request 1
    // is dropped once generation_ is 2.
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<std::uint64_t> alive = alive_;
    // `reply` is null when no answer came.
    auto answer = [this, alive, generation, done = std::move(done)](const std::string* reply) {
        // The source (and the window with it) may be gone, or the request
        // cancelled meanwhile.
        if (alive.expired() || generation != generation_) return;
        // An empty reply still counts as an answer; only a null one leaves the optional unset.
        std::optional<std::string> text;
        if (reply) text.emplace(*reply);
        done(std::move(text));
    };
    session_.Request(to, body, [answer](XMPP::RequestResult result, const std::string& reply) {
        if (result == XMPP::RequestResult::Answered)
            answer(&reply);
        else if (result == XMPP::RequestResult::NoAnswer)
            answer(nullptr);
        else  // not sent: said at once, but the window hears it later
            QTimer::singleShot(0, [answer] { answer(nullptr); });
    });
}

void ClientSource::Missed(Done done) {
    // Said later, as an answer would be.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive, done = std::move(done)] {
        if (alive.expired()) return;
        pending_ = false;
        done(station::PollResult::NoAnswer());
    });
}

void ClientSource::query(const std::string& command, Done done) {
    pending_ = true;
    const std::string to = remoteJid_();
    // No request goes out here, yet busy() stays true until the deferred miss is delivered.
    if (to.empty() || !session_.SignedIn()) return Missed(std::move(done));
    std::weak_ptr<bool> alive = alive_;
    session_.Request(to, command,
                     [this, alive, done](XMPP::RequestResult result, const std::string& reply) {
                         if (alive.expired()) return;
                         if (result == XMPP::RequestResult::NotSent) return Missed(done);
                         pending_ = false;
                         std::optional<std::string> payload;
                         if (result == XMPP::RequestResult::Answered)
                             payload = remote::CheckClientPacket(reply);
                         if (!payload) return done(station::PollResult::NoAnswer());
                         done(station::PollResult::Payload(
                             std::vector<std::uint8_t>(payload->begin(), payload->end())));
                     });
}
