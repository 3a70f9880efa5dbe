/*
 * Each line goes to all recipients through send(); one that fails is kept in a map by subject,
 * which the session's signedIn signal empties through the same send().
 */
#include "ChatNotice.h"

#include "Journal.h"
#include "XmppSession.h"

namespace watcher {

ChatNotice::ChatNotice(XmppSession& session, std::vector<std::string> recipients, QObject* parent)
    : QObject(parent), session_(session), recipients_(std::move(recipients)) {
    connect(&session_, &XmppSession::signedIn, this, [this] { flush(); });
}

bool ChatNotice::send(const std::string& text) {
    if (!session_.SignedIn()) return false;
    bool all = true;
    // The call stands left of && so that one failure does not skip the remaining recipients.
    for (const std::string& to : recipients_)
        all = session_.Engine().SendMessageStanza(to, "", text, "chat") && all;
    return all;
}

void ChatNotice::say(const std::string& subject, const std::string& text) {
    if (recipients_.empty()) return;
    if (send(text)) {
        waiting_.erase(subject);
        return;
    }
    // At the limit, a subject already waiting can still replace its line, as the map does not
    // grow.
    if (waiting_.size() >= kMaxWaiting && waiting_.count(subject) == 0) {
        journal::log(journal::Level::Warning,
                     "za dużo wiadomości czeka na zalogowanie do XMPP, pominięto: " + text);
        return;
    }
    waiting_[subject] = text;
}

void ChatNotice::flush() {
    std::map<std::string, std::string> due;
    // Emptied first, so failed lines can go back into waiting_ during the loop.
    due.swap(waiting_);
    for (const auto& [subject, text] : due)
        if (!send(text)) waiting_[subject] = text;
}

}  // namespace watcher
