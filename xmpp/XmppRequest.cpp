// The chat request of the client role: send a command, and call back with
// the answer from exactly that JID, or with no answer at the deadline.
#include "XMPP.h"
#include "XmlText.h"

namespace {

// The sender and body of a chat reply; false for anything else. A bounced
// message of type "error" carries our own command back and is no reply.
bool ReadReply(const Stanza& stanza, std::string& from, std::string& body) {
    if (stanza.kind != Stanza::Kind::Message || stanza.Attribute("type") == "error") return false;
    from = stanza.Attribute("from");
    body = ChildText(stanza.content, "body");
    return true;
}

}  // namespace

bool XMPP::Request(const std::string& to, const std::string& body, ReplyHandler done) {
    if (!SendMessageStanza(to, "", body, "chat")) {
        if (done) done(RequestResult::NotSent, {});
        return false;
    }
    const std::uint64_t serial = ++requestSerial_;
    const Timers::Id deadline =
        timers_->Start(requestTimeoutMs_, [this, serial] { ExpireRequest(serial); });
    requests_.push_back(PendingRequest{serial, to, std::move(done), deadline});
    return true;
}

void XMPP::ExpireRequest(std::uint64_t serial) {
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->serial != serial) continue;
        ReplyHandler done = std::move(it->done);
        requests_.erase(it);
        if (done) done(RequestResult::NoAnswer, {});
        return;
    }
}

void XMPP::AfterUnit() {
    // A failed stream also lands here, with the last unit still in incoming:
    // nothing can be answered on a closed stream.
    if (!requests_.empty() && streamOpen) TakeReply();
    if (unitHandler_) unitHandler_();
}

void XMPP::TakeReply() {
    std::string from;
    std::string body;
    if (!ReadReply(stanza_, from, body)) return;
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->to != from) continue;
        // The reply is the request's, not a chat message for the program.
        auto posted = events.find("message");
        if (posted != events.end() && posted->second.from == from) events.erase(posted);
        ReplyHandler done = std::move(it->done);
        timers_->Cancel(it->deadline);
        requests_.erase(it);
        if (done) done(RequestResult::Answered, body);
        return;
    }
}
