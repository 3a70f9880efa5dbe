// The transport steps of one XMPP connection, driven by socket signals:
// where to connect, TLS set-up and its certificate check, errors and
// disconnects.
#include "XmppSession.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

XmppSession::XmppSession(const Clock& clock, Timers* timers, QTcpSocket* socket, QObject* parent)
    : QObject(parent),
      ownTimers_(timers ? nullptr : std::make_unique<QtTimers>()),
      timers_(timers ? timers : ownTimers_.get()),
      wrapper_(std::make_unique<QtXmppSocket>(nullptr)),
      transport_(wrapper_.get()),
      engine_(transport_, clock, timers_) {
    Init(timers_);
    if (socket) AttachSocket(socket);
}

QTcpSocket* XmppSession::Socket() {
    if (!socket_ && wrapper_) AttachSocket(new QSslSocket);
    return socket_;
}

void XmppSession::AttachSocket(QTcpSocket* socket) {
    socket_ = socket;
    wrapper_->Attach(socket_);
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        // Every stanza is flushed as it is written; no Nagle wait for the
        // peer's delayed acknowledgement before the next one may go.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The sign-in's time counts from here.
        StartDeadline();
        // A direct-TLS link is ready only when its handshake has verified.
        if (!target_.directTls) HandleConnected();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &XmppSession::HandleReadable);
    connect(socket_, &QTcpSocket::disconnected, this, &XmppSession::HandleDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // The server closing the connection is a disconnect, not a fault.
        if (e == QAbstractSocket::RemoteHostClosedError) return;
        // A refused certificate has been reported already.
        if (e == QAbstractSocket::SslHandshakeFailedError && certificateFailed_) return;
        if (!linkUp_) {
            ConnectFailed(KindOf(e, false), socket_->errorString());
            return;
        }
        HandleSocketError(KindOf(e, true), socket_->errorString());
    });
    if (auto* ssl = qobject_cast<QSslSocket*>(socket_)) {
        connect(ssl, &QSslSocket::encrypted, this, &XmppSession::HandleEncrypted);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            CertificateFailed(errors.isEmpty() ? QString() : errors.first().errorString());
        });
    }
}

XmppSession::XmppSession(XmppSocket& transport, const Clock& clock, Timers* timers, QObject* parent)
    : QObject(parent),
      ownTimers_(timers ? nullptr : std::make_unique<QtTimers>()),
      timers_(timers ? timers : ownTimers_.get()),
      transport_(&transport),
      engine_(transport_, clock, timers_) {
    Init(timers_);
}

void XmppSession::Init(Timers* timers) {
    engine_.OnUnit([this] { TakeEvents(); });
    engine_.OnSent([this] {
        if (state_ == State::SignedIn) blank_->start(kBlankAfterMs);
    });
    deadline_ = timers->make();
    deadline_->onTimeout = [this] { SignInStalled(); };
    blank_ = timers->make();
    blank_->onTimeout = [this] { engine_.SendText(" "); };
    pingDue_ = timers->make();
    pingDue_->onTimeout = [this] { PingDue(); };
    pingAnswer_ = timers->make();
    pingAnswer_->onTimeout = [this] { PingUnanswered(); };
}

XmppSession::~XmppSession() {
    // The engine signs off in its destructor, before the socket goes; no
    // signal reaches a half-destroyed owner meanwhile.
    if (socket_) socket_->disconnect(this);
    engine_.OnUnit(nullptr);
    engine_.OnSent(nullptr);
}

void XmppSession::ConnectToServer(const XmppAccount& account) {
    if (linkUp_ || (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)) Abort();
    if (locator_) locator_->cancel();
    account_ = account;
    ++attempt_;
    engine_.ForgetSession();
    step_ = Step::Idle;
    targets_.clear();
    nextTarget_ = 0;
    StopTimers();
    SetState(State::SigningIn);
    if (!Socket()) return;  // over a double the test runs the transport steps
    if (account_.port != 0) {
        targets_.push_back({account_.server, account_.port, account_.tls && account_.directTls});
        TryNextTarget();
        return;
    }
    if (!locator_) {
        ownLookup_ = std::make_unique<srv::QtSrvLookup>();
        locator_ = std::make_unique<srv::ServerLocator>(*ownLookup_);
        connect(locator_.get(), &srv::ServerLocator::located, this, &XmppSession::Located);
    }
    locator_->locate(account_.Domain(), account_.server, account_.tls);
}

void XmppSession::SetSrvLookup(srv::SrvLookup& lookup) {
    locator_ = std::make_unique<srv::ServerLocator>(lookup);
    connect(locator_.get(), &srv::ServerLocator::located, this, &XmppSession::Located);
    ownLookup_.reset();
}

void XmppSession::Located(const std::vector<srv::ConnectTarget>& targets) {
    targets_ = targets;
    nextTarget_ = 0;
    if (targets_.empty()) {
        // Both services refused with ".": the domain has no XMPP server.
        HandleSocketError(SocketErrorKind::Lookup, ErrorText(SocketErrorKind::Lookup));
        return;
    }
    TryNextTarget();
}

void XmppSession::TryNextTarget() {
    target_ = targets_[nextTarget_++];
    certificateFailed_ = false;
    step_ = Step::Idle;
    if (wrapper_) wrapper_->ResetCount();
    StartDeadline();  // the connect is bounded too
    Q_EMIT connecting(Q(target_.host), target_.port, target_.directTls);
    auto* ssl = qobject_cast<QSslSocket*>(socket_);
    if (ssl) SetUpTls(ssl);
    if (target_.directTls) {
        if (!ssl) {
            ConnectFailed(SocketErrorKind::Connect, QStringLiteral("TLS"));
            return;
        }
        ssl->connectToHostEncrypted(Q(target_.host), target_.port, Q(account_.Domain()));
    } else {
        socket_->connectToHost(Q(target_.host), target_.port);
    }
}

void XmppSession::SetUpTls(QSslSocket* ssl) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Only the named file's certificates are trusted when it is set; one that
    // cannot be read trusts nothing, so the check fails rather than passes.
    if (!account_.caFile.empty())
        config.setCaCertificates(QSslCertificate::fromPath(Q(account_.caFile)));
    if (target_.directTls) config.setAllowedNextProtocols({QByteArrayLiteral("xmpp-client")});
    ssl->setSslConfiguration(config);
    // The certificate must name the account's domain, not the host reached.
    ssl->setPeerVerifyName(Q(account_.Domain()));
}

void XmppSession::ConnectFailed(SocketErrorKind kind, const QString& text) {
    if (nextTarget_ < targets_.size()) {
        // Lets the socket settle back to unconnected before the next try.
        QMetaObject::invokeMethod(
            this,
            [this, attempt = attempt_] {
                // A newer ConnectToServer has taken over meanwhile.
                if (attempt != attempt_ || nextTarget_ >= targets_.size()) return;
                if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
                TryNextTarget();
            },
            Qt::QueuedConnection);
        return;
    }
    HandleSocketError(kind, text);
}

void XmppSession::CertificateFailed(const QString& detail) {
    // Nothing has been written on this connection, and nothing will be.
    certificateFailed_ = true;
    targets_.clear();
    nextTarget_ = 0;
    QString text = ErrorText(SocketErrorKind::Certificate);
    if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + QStringLiteral(")");
    HandleSocketError(SocketErrorKind::Certificate, text);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket_)) ssl->abort();
    HandleDisconnected();
}

void XmppSession::Leave() {
    engine_.Leave();
    CloseTransport();
}

void XmppSession::Abort() {
    // No lookup answer or further target reconnects after this.
    ++attempt_;
    if (locator_) locator_->cancel();
    targets_.clear();
    nextTarget_ = 0;
    if (socket_)
        socket_->abort();
    else
        transport_->Close();
    HandleDisconnected();  // in case the socket did not say so itself
    StopTimers();
    SetState(State::Offline);
}

bool XmppSession::Request(const std::string& to, const std::string& body, XMPP::ReplyHandler done) {
    return engine_.Request(to, body, std::move(done));
}

std::string XmppSession::OwnJid() const {
    return engine_.user + "@" + engine_.server + "/" + engine_.resource;
}

void XmppSession::HandleConnected() {
    linkUp_ = true;
    SetState(State::SigningIn);
    if (!deadline_->isActive()) StartDeadline();
    engine_.server = account_.Domain();
    engine_.user = account_.user;
    engine_.password = account_.password;
    engine_.resource = account_.resource;
    encrypted_ = transport_->Encrypted();
    saslDone_ = false;
    saslFailure_ = sasl::FailureKind::Other;
    step_ = Step::Header;
    engine_.OpenStream();
    Q_EMIT connected();
}

void XmppSession::HandleEncrypted() {
    if (step_ == Step::Handshake) {
        // STARTTLS done: the stream starts again over TLS.
        encrypted_ = true;
        step_ = Step::Header;
        engine_.OpenStream();
    } else if (!linkUp_) {
        HandleConnected();
    }
}

void XmppSession::HandleReadable() {
    engine_.Feed(transport_->ReceiveText());
    // Anything heard is a sign of life; silence for long gets a ping.
    if (state_ == State::SignedIn) pingDue_->start(kPingAfterMs);
    engine_.CheckTimeouts();
    engine_.events.erase("iq_query_timeout");  // nobody here waits for one
}

void XmppSession::HandleDisconnected() {
    if (!linkUp_) return;
    linkUp_ = false;
    StopTimers();
    SetState(State::Offline);
    step_ = Step::Idle;
    scram_.reset();
    const bool hadRoster = !engine_.roster.empty();
    engine_.ForgetSession();
    if (hadRoster) Q_EMIT rosterChanged();
    Q_EMIT disconnected();
}

void XmppSession::HandleSocketError(SocketErrorKind kind, const QString& text) {
    // A failure before the link stood ends the attempt; one on the link is
    // followed by its disconnect.
    if (!linkUp_) {
        StopTimers();
        SetState(State::Offline);
    }
    Q_EMIT socketError(kind, text);
}

void XmppSession::TakeEvents() {
    // One unit gives the events of one stanza; they are taken in this order
    // and everything else in the table is dropped, so nothing stale is left
    // for a later unit.
    if (step_ != Step::Idle && step_ != Step::Legacy && step_ != Step::Header)
        NegotiationUnit(engine_.CurrentStanza(), engine_.incoming.text);
    TakePingAnswer();
    TPL e;
    if (engine_.GetEvent("stream_opened", e)) StreamOpened();
    if (engine_.GetEvent("auth_success", e)) {
        StartKeepalive();
        engine_.SendQuery("", "jabber:iq:roster");
        Q_EMIT signedIn();
    }
    if (engine_.GetEvent("auth_fail", e)) {
        StopTimers();
        SetState(State::Offline);
        Q_EMIT signInRefused();
    }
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
    if (engine_.GetEvent("message", e) && e.type == "chat") {
        QStringList stamps;
        for (const std::string& stamp : e.delayStamps) stamps << Q(stamp);
        Q_EMIT chatMessage(Q(e.from), Q(e.body), stamps);
    }
    const Stanza& unit = engine_.CurrentStanza();
    if (unit.kind == Stanza::Kind::Iq && engine_.authenticated) {
        const std::string type = unit.Attribute("type");
        if (type == "result" || type == "error")
            Q_EMIT iqAnswer(Q(unit.Attribute("id")), Q(type), unit.content);
    }
    if (unit.kind == Stanza::Kind::Message && engine_.authenticated &&
        unit.Attribute("type") == "headline")
        Q_EMIT headline(Q(unit.Attribute("from")), unit.content);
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
        case SocketErrorKind::Certificate:
            return QStringLiteral(
                "Nie udało się zweryfikować certyfikatu serwera XMPP; nic nie zostało wysłane. "
                "Sprawdź ustawienie CAFile w sekcji Account (plik z certyfikatem serwera lub "
                "jego urzędu certyfikacji).");
        case SocketErrorKind::NoTls:
            return QStringLiteral(
                "Serwer XMPP nie oferuje szyfrowania TLS, a ustawienie TLS=1 go wymaga; "
                "nie zalogowano.");
        case SocketErrorKind::WeakSignIn:
            return QStringLiteral(
                "Serwer XMPP nie oferuje szyfrowania, a hasło nie jest wysyłane jawnym tekstem "
                "przez nieszyfrowane połączenie; nie zalogowano. Ustawienie AllowPlainPassword=1 "
                "w sekcji Account na to pozwala.");
        case SocketErrorKind::SignInTimeout:
            return QStringLiteral(
                "Serwer XMPP nie odpowiada: logowanie nie zakończyło się w wyznaczonym czasie.");
        case SocketErrorKind::Lookup:
            break;
    }
    return QStringLiteral("Brak dostępu do sieci internetowej");
}
