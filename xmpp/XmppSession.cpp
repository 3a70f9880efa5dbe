// The session steps of one XMPP connection, driven by socket signals.
#include "XmppSession.h"

#include <QTcpSocket>

namespace {

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

XmppSession::XmppSession(const Clock& clock, Timers* timers, QTcpSocket* socket, QObject* parent)
    : QObject(parent),
      socket_(socket ? socket : new QTcpSocket),
      wrapper_(std::make_unique<QtXmppSocket>(socket_)),
      transport_(wrapper_.get()),
      engine_(transport_, clock, timers) {
    socket_->setParent(this);
    engine_.OnUnit([this] { TakeEvents(); });
    connect(socket_, &QTcpSocket::connected, this, &XmppSession::HandleConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &XmppSession::HandleReadable);
    connect(socket_, &QTcpSocket::disconnected, this, &XmppSession::HandleDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The server closing the connection is a disconnect, not a fault.
        if (e == QAbstractSocket::RemoteHostClosedError) return;
        HandleSocketError(KindOf(e, linkUp_), socket_->errorString());
    });
}

XmppSession::XmppSession(XmppSocket& transport, const Clock& clock, Timers* timers, QObject* parent)
    : QObject(parent), transport_(&transport), engine_(transport_, clock, timers) {
    engine_.OnUnit([this] { TakeEvents(); });
}

XmppSession::~XmppSession() {
    // The engine signs off in its destructor, before the socket goes; no
    // signal reaches a half-destroyed owner meanwhile.
    if (socket_) socket_->disconnect(this);
    engine_.OnUnit(nullptr);
}

void XmppSession::ConnectToServer(const XmppAccount& account) {
    if (linkUp_ || (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)) Abort();
    account_ = account;
    engine_.ForgetSession();
    if (socket_) socket_->connectToHost(Q(account_.server), account_.port);
}

void XmppSession::Leave() {
    engine_.Leave();
    CloseTransport();
}

void XmppSession::Abort() {
    if (socket_)
        socket_->abort();
    else
        transport_->Close();
    HandleDisconnected();  // in case the socket did not say so itself
}

bool XmppSession::Request(const std::string& to, const std::string& body, XMPP::ReplyHandler done) {
    return engine_.Request(to, body, std::move(done));
}

std::string XmppSession::OwnJid() const {
    return engine_.user + "@" + engine_.server + "/" + engine_.resource;
}

void XmppSession::HandleConnected() {
    linkUp_ = true;
    engine_.server = account_.server;
    engine_.user = account_.user;
    engine_.password = account_.password;
    engine_.resource = account_.resource;
    engine_.OpenStream();
    Q_EMIT connected();
}

void XmppSession::HandleReadable() {
    engine_.Feed(transport_->ReceiveText());
    engine_.CheckTimeouts();
    engine_.events.erase("iq_query_timeout");  // nobody here waits for one
}

void XmppSession::HandleDisconnected() {
    if (!linkUp_) return;
    linkUp_ = false;
    const bool hadRoster = !engine_.roster.empty();
    engine_.ForgetSession();
    if (hadRoster) Q_EMIT rosterChanged();
    Q_EMIT disconnected();
}

void XmppSession::HandleSocketError(SocketErrorKind kind, const QString& text) {
    Q_EMIT socketError(kind, text);
}

void XmppSession::TakeEvents() {
    // One unit gives the events of one stanza; they are taken in this order
    // and everything else in the table is dropped, so nothing stale is left
    // for a later unit.
    TPL e;
    if (engine_.GetEvent("stream_opened", e)) engine_.Authenticate();
    if (engine_.GetEvent("auth_success", e)) {
        engine_.SendQuery("", "jabber:iq:roster");
        Q_EMIT signedIn();
    }
    if (engine_.GetEvent("auth_fail", e)) Q_EMIT signInRefused();
    if (engine_.GetEvent("iq_roster_result", e)) {
        Q_EMIT rosterChanged();
        Q_EMIT rosterReceived();
    }
    if (engine_.GetEvent("presence", e)) {
        const bool recorded = e.from.find('/') != std::string::npos;
        engine_.UpdatePresence(e);
        Q_EMIT presence(Q(e.from), Q(e.type), Q(e.show), Q(e.status));
        if (recorded) Q_EMIT rosterChanged();
    }
    if (engine_.GetEvent("message", e) && e.type == "chat")
        Q_EMIT chatMessage(Q(e.from), Q(e.body));
    const bool failed = engine_.GetEvent("stream_error", e);
    engine_.events.clear();
    if (failed) StreamFailed();
}

void XmppSession::StreamFailed() {
    // The server's stream error, or bytes that cannot be a stream: nothing
    // more can come on this connection, and the next one starts clean.
    if (engine_.streamOpen) engine_.CloseStream();
    const bool hadRoster = !engine_.roster.empty();
    engine_.ForgetSession();
    if (hadRoster) Q_EMIT rosterChanged();
    CloseTransport();
}

void XmppSession::CloseTransport() {
    if (!socket_) {
        transport_->Close();
        return;
    }
    // Lets what was written go out first; disconnected follows.
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->disconnectFromHost();
    else if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
}

XmppSession::SocketErrorKind XmppSession::KindOf(QAbstractSocket::SocketError error,
                                                 bool wasConnected) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
        case E::HostNotFoundError:
            return SocketErrorKind::Lookup;
        case E::RemoteHostClosedError:
            return SocketErrorKind::Disconnect;
        case E::ConnectionRefusedError:
        case E::ProxyConnectionRefusedError:
        case E::ProxyConnectionClosedError:
        case E::ProxyConnectionTimeoutError:
        case E::ProxyNotFoundError:
        case E::ProxyAuthenticationRequiredError:
        case E::SslHandshakeFailedError:
            return SocketErrorKind::Connect;
        case E::SocketTimeoutError:
        case E::NetworkError:
            return wasConnected ? SocketErrorKind::Receive : SocketErrorKind::Connect;
        default:
            return SocketErrorKind::General;
    }
}

QString XmppSession::ErrorText(SocketErrorKind kind) {
    switch (kind) {
        case SocketErrorKind::General:
            return QStringLiteral("Wystąpił nieokreślony błąd w komunikacji");
        case SocketErrorKind::Send:
            return QStringLiteral("Błąd w wysyłaniu ");
        case SocketErrorKind::Receive:
            return QStringLiteral("Błąd w odbieraniu danych");
        case SocketErrorKind::Connect:
            return QStringLiteral("Błąd w połączeniu z serwerem.");
        case SocketErrorKind::Disconnect:
            return QStringLiteral("Błąd w rozłączaniu ");
        case SocketErrorKind::Accept:
            return QStringLiteral("Błąd przy próbie akceptacji połączenia klienta");
        case SocketErrorKind::Lookup:
            break;
    }
    return QStringLiteral("Brak dostępu do sieci internetowej");
}
