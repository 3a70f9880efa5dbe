/*
 * Keeps a session signed in by answering each loss with one delayed new connect. The session's
 * disconnected and socketError signals lead to Lost, which starts the one-shot timer; its timeout
 * runs Try, and a further failure comes back to Lost with a longer wait. SignedIn resets the
 * count, the backoff and the journal flag. Start must come first, since the handlers do nothing
 * while armed_ is false.
 */
#include "Reconnect.h"

#include "Journal.h"

namespace {

// Whole minutes print as minutes, the rest as seconds: 300000 gives "5 min", 5000 gives "5 s".
std::string Wait(int ms) {
    return ms % 60000 == 0 ? std::to_string(ms / 60000) + " min" : std::to_string(ms / 1000) + " s";
}

}  // namespace

XmppReconnect::XmppReconnect(XmppSession& session, Timers& timers, QObject* parent)
    : QObject(parent), session_(session), wait_(timers.make()) {
    wait_->onTimeout = [this] { Try(); };
    connect(&session_, &XmppSession::disconnected, this, [this] { Lost("connection lost"); });
    connect(&session_, &XmppSession::socketError, this,
            [this](XmppSession::SocketErrorKind, const QString& text) {
                // An error on an established link is followed by disconnected.
                if (session_.SignedIn()) return;
                Lost(text.isEmpty() ? std::string("cannot connect") : text.toStdString());
            });
    connect(&session_, &XmppSession::signedIn, this, [this] { SignedIn(); });
    connect(&session_, &XmppSession::signInRefused, this, [this] {
        if (!armed_) return;
        journal::log("XMPP sign-in refused by " + Server() + ": not signing in again");
        // Disarmed here, so a disconnect that follows the refusal schedules nothing.
        Stop();
    });
}

XmppReconnect::~XmppReconnect() = default;

std::string XmppReconnect::Server() const {
    return account_.server + ":" + std::to_string(account_.port);
}

void XmppReconnect::Start(const XmppAccount& account) {
    account_ = account;
    armed_ = true;
    wait_->stop();
    tries_ = 0;
    backoff_.reset();
    reported_ = false;
    inTry_ = true;
    session_.ConnectToServer(account_);
    inTry_ = false;
}

void XmppReconnect::Stop() {
    armed_ = false;
    wait_->stop();
    tries_ = 0;
    backoff_.reset();
    reported_ = false;
}

void XmppReconnect::Lost(const std::string& why) {
    // ConnectToServer drops an earlier connection first; that is no loss.
    if (!armed_ || inTry_) return;
    if (wait_->isActive()) return;  // an error and its disconnect: one loss
    if (!reported_) {
        reported_ = true;
        journal::log("XMPP connection to " + Server() + " down (" + why +
                     "); signing in again in " + Wait(backoff_.peek()) + ", then waiting up to " +
                     Wait(kMaxDelayMs));
    }
    // The journal text above peeks at this delay, so next() must come after it.
    wait_->start(backoff_.next());
}

void XmppReconnect::Try() {
    if (!armed_) return;
    ++tries_;
    Q_EMIT tryingAgain(tries_);
    inTry_ = true;
    session_.ConnectToServer(account_);
    inTry_ = false;
}

void XmppReconnect::SignedIn() {
    if (!armed_) return;
    // Kept before the reset; 0 means the sign-in came from Start itself, which is neither
    // journalled nor signalled.
    const int tries = tries_;
    tries_ = 0;
    backoff_.reset();
    reported_ = false;
    if (tries == 0) return;
    journal::log("XMPP signed in to " + Server() + " again after " + std::to_string(tries) +
                 (tries == 1 ? " try" : " tries"));
    Q_EMIT signedInAgain(tries);
}
