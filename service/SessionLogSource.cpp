#include "SessionLogSource.h"

#include <QTimer>

void SessionLogSource::requestLog(const std::string& to, const std::string& body,
                                  std::function<void(std::optional<std::string>)> done) {
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<std::uint64_t> alive = alive_;
    // `reply` is null when no answer came.
    auto answer = [this, alive, generation, done = std::move(done)](const std::string* reply) {
        // The source (and the window with it) may be gone, or the request
        // cancelled meanwhile.
        if (alive.expired() || generation != generation_) return;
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
