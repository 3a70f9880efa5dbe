/*
 * Turns a poll into a chat request and its outcome into a PollResult. query raises the flag that
 * busy() reports; the reply callback or Missed lowers it just before handing the result over, so
 * done already finds the source idle.
 */
#include "ClientSource.h"

#include <QTimer>

#include "ClientPacket.h"

void ClientSource::Missed(Done done) {
    // Said later, as an answer would be.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive, done = std::move(done)] {
        // Tested before any member is touched: the timer can fire after the source is destroyed.
        if (alive.expired()) return;
        pending_ = false;
        done(station::PollResult::NoAnswer());
    });
}

void ClientSource::query(const std::string& command, Done done) {
    pending_ = true;
    const std::string to = remoteJid_();
    if (to.empty() || !session_.SignedIn()) return Missed(std::move(done));
    std::weak_ptr<bool> alive = alive_;
    session_.Request(to, command,
                     [this, alive, done](XMPP::RequestResult result, const std::string& reply) {
                         if (alive.expired()) return;
                         // pending_ stays true on this path until the timer set in Missed runs.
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
