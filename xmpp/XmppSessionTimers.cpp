// The session's deadlines: the bounded sign-in (connect, TLS, stream and
// sign-in steps) and, while signed in, the keepalive: a blank after a
// silence on the way out, a ping after a silence on the way in, and the
// connection given up when the ping goes unanswered.
#include <QTcpSocket>
#include <algorithm>

#include "Journal.h"
#include "XmppSession.h"

namespace {

std::string Seconds(int ms) {
    return std::to_string(ms / 1000) + " s";
}

}  // namespace

void XmppSession::SetState(State state) {
    if (state == state_) return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void XmppSession::StartDeadline() {
    deadline_->start(std::max(account_.signInSeconds, 1) * 1000);
}

std::string XmppSession::StepName() const {
    if (!linkUp_) {
        // A direct-TLS link stands once its handshake has verified.
        return socket_ && socket_->state() == QAbstractSocket::ConnectedState ? "TLS handshake"
                                                                              : "TCP connect";
    }
    switch (step_) {
        case Step::Idle:
            break;
        case Step::Header:
            return "stream header";
        case Step::Features:
            return "stream features";
        case Step::StartTls:
            return "STARTTLS";
        case Step::Handshake:
            return "TLS handshake";
        case Step::Sasl:
            return "SASL";
        case Step::Bind:
            return "resource binding";
        case Step::Session:
            return "session";
        case Step::Legacy:
            return "jabber:iq:auth sign-in";
    }
    return "sign-in";
}

std::string XmppSession::Where() const {
    const std::string& host = target_.host.empty() ? account_.server : target_.host;
    const quint16 port = target_.port != 0 ? target_.port : account_.port;
    return host + ":" + std::to_string(port);
}

void XmppSession::SignInStalled() {
    journal::log("XMPP sign-in to " + Where() + " stalled at the " + StepName() +
                 " step: not signed in within " +
                 Seconds(std::max(account_.signInSeconds, 1) * 1000) + "; the attempt ends");
    const QString text = ErrorText(SocketErrorKind::SignInTimeout);
    if (!linkUp_) {
        // The next target, if any, is tried as after any failed connect.
        if (socket_) socket_->abort();
        ConnectFailed(SocketErrorKind::SignInTimeout, text);
        return;
    }
    HandleSocketError(SocketErrorKind::SignInTimeout, text);
    Abort();
}

void XmppSession::StartKeepalive() {
    deadline_->stop();
    pingId_.clear();
    pingAnswer_->stop();
    SetState(State::SignedIn);
    blank_->start(kBlankAfterMs);
    pingDue_->start(kPingAfterMs);
}

void XmppSession::StopTimers() {
    deadline_->stop();
    blank_->stop();
    pingDue_->stop();
    pingAnswer_->stop();
    pingId_.clear();
}

void XmppSession::PingDue() {
    if (state_ != State::SignedIn || pingAnswer_->isActive()) return;
    pingId_ = engine_.SendPing();
    pingAnswer_->start(kPingAnswerMs);
}

void XmppSession::TakePingAnswer() {
    if (pingId_.empty()) return;
    const Stanza& s = engine_.CurrentStanza();
    if (s.kind != Stanza::Kind::Iq || s.Attribute("id") != pingId_) return;
    const std::string type = s.Attribute("type");
    // An error answers too: the server is there, it only does not serve pings.
    if (type != "result" && type != "error") return;
    pingId_.clear();
    pingAnswer_->stop();
}

void XmppSession::PingUnanswered() {
    journal::log("XMPP server " + Where() + " did not answer a ping within " +
                 Seconds(kPingAnswerMs) + ": connection lost");
    Abort();
}
