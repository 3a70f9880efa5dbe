// Main window: the remote (XMPP) roles. The session owns the connection and
// runs its steps; these handlers answer its signals and keep the window's
// panels, menus and timers in the state of the role in force.
#include <QComboBox>
#include <QTimer>
#include <memory>

#include "Gauges.h"
#include "Guard.h"
#include "IniFile.h"
#include "Journal.h"
#include "PasswordStore.h"
#include "Reconnect.h"
#include "RemoteLinks.h"
#include "Resource.h"
#include "Unit1.h"
#include "Unit3.h"
#include "XmppSettings.h"

namespace {

const char* const kXmppCaption = "Błąd XMPP";
const char* const kServerOn = "Włącz serwer";
const char* const kServerOff = "Wyłącz serwer";

std::string S(const QString& text) {
    return text.toStdString();
}

}  // namespace

void TForm1::ConnectSession() {
    MakeCommandService();
    xmppReconnect_ = std::make_unique<XmppReconnect>(program_.Session(), timers_);
    clientSource_ = std::make_unique<ClientSource>(program_.Session(),
                                                   [this] { return S(PlRemoteJID->caption()); });
    roleSource_ = std::make_unique<RoleSource>(Serial, *serialSource_, *clientSource_);
    model_->setSource(roleSource_.get());
    XmppSession& session = program_.Session();
    XMPPSocket = session.Socket();
    if (XMPPSocket) XMPPSocket->setObjectName(QStringLiteral("XMPPSocket"));
    connect(&session, &XmppSession::connected, this,
            Guard(dialogs_, [this] { XMPPSocketConnect(); }));
    connect(&session, &XmppSession::signedIn, this, Guard(dialogs_, [this] { XMPPAuthSuccess(); }));
    connect(&session, &XmppSession::signInRefused, this,
            Guard(dialogs_, [this] { XMPPAuthFail(); }));
    connect(&session, &XmppSession::presence, this,
            Guard<const QString&, const QString&>(
                dialogs_,
                [this](const QString& from, const QString& type) { XMPPPresence(from, type); }));
    connect(&session, &XmppSession::rosterChanged, this,
            Guard(dialogs_, [this] { XMPPRosterChanged(); }));
    connect(&session, &XmppSession::rosterReceived, this,
            Guard(dialogs_, [this] { XMPPRosterResult(); }));
    connect(&session, &XmppSession::chatMessage, this,
            Guard<const QString&, const QString&>(
                dialogs_,
                [this](const QString& from, const QString& body) { XMPPMessage(from, body); }));
    connect(&session, &XmppSession::disconnected, this,
            Guard(dialogs_, [this] { XMPPSocketDisconnect(); }));
    connect(&session, &XmppSession::socketError, this,
            Guard<XmppSession::SocketErrorKind, const QString&>(
                dialogs_, [this](XmppSession::SocketErrorKind kind, const QString& text) {
                    XMPPSocketError(kind, text);
                }));

    connect(Timer2, &QTimer::timeout, this, Guard(dialogs_, [this] { Timer2Timer(); }));
    connect(PlServer, &vcl::Panel::clicked, this, Guard(dialogs_, [this] { PlServerClick(); }));
    connect(PlRemoteJID, &vcl::Panel::clicked, this,
            Guard(dialogs_, [this] { PlRemoteJIDClick(); }));
    // The roster window is shown without a nested loop; polling goes on
    // once it is closed, whether a server was picked or not.
    connect(FrRoster, &QDialog::finished, this, Guard<int>(dialogs_, [this](int) {
                if (model_->clientMode()) model_->startPolling(station::kClientPollMs);
            }));
}

XmppSession& TForm1::Session() {
    return program_.Session();
}

bool TForm1::serverRole() const {
    return model_->serverMode();
}

void TForm1::XMPPModeClick() {
    const station::ConnectionMode before = model_->mode();
    // The resource is built for the client role.
    model_->setMode(station::ConnectionMode::Client);
    if (!StartXmpp()) model_->setMode(before);  // no connection, no client role
    ShowMode();                                 // the action ticked or unticked itself
}

void TForm1::PlServerClick() {
    if (PlServer->caption() == QString::fromUtf8(kServerOn))
        StartXmpp();
    else
        LeaveXmpp();
}

void TForm1::PlRemoteJIDClick() {
    model_->stopPolling();
    ShowRoster();
}

void TForm1::ShowRoster() {
    if (FrRoster->isVisible()) return;
    FrRoster->open();
    // Picked unattended as soon as the list has a server.
    PickRemoteAutomatically();
}

std::string TForm1::XmppResource(const std::string& hostName) const {
    remote::ResourceParts parts;
    parts.serialMode = SerialMode->isChecked();
    parts.xmppMode = XMPPMode->isChecked();
    parts.port = Serial.port();
    parts.channelLabel = program_.channelLabel;
    parts.startTime = program_.clock.now();
    // The name was looked up off the window thread; the builder only joins.
    return remote::BuildResource(parts, hostName);
}

std::optional<std::string> TForm1::AccountPassword(const IniFile& config) {
    const secret::PasswordStore store;
    secret::SecretResult stored = store.unprotect(config.readString("Account", "Password", ""));
    if (stored.ok()) return std::move(stored.value);
    if (stored.error == secret::SecretError::KeyRefused ||
        stored.error == secret::SecretError::KeyUnavailable) {
        dialogs_.warning(kXmppCaption, stored.message);
        return std::nullopt;
    }
    // None stored, a plain-text value (never sent as it is) or one that no
    // longer decrypts: the user is asked.
    bool remember = false;
    std::optional<std::string> typed = dialogs_.askPassword(remember);
    if (!typed) {
        dialogs_.warning(kXmppCaption,
                         "Nie podano hasła konta XMPP: połączenie nie zostało nawiązane.");
        return std::nullopt;
    }
    if (remember) {
        secret::SecretResult kept = store.protect(*typed);
        if (kept.ok())
            config.writeString("Account", "Password", kept.value);
        else
            dialogs_.warning(kXmppCaption, kept.message);
    }
    return typed;
}

bool TForm1::StartXmpp() {
    const IniFile config(kConfigFile);
    // Server, port, user, domain and the transport security settings; the
    // password and the resource are filled in here.
    XmppAccount account = xmppsettings::ReadAccount(config, kDefaultXmppServer);
    std::optional<std::string> password = AccountPassword(config);
    if (!password) return false;
    account.password = std::move(*password);
    secret::WipeSecret(*password);
    xmppHost_ = account.server;
    // The resource names this machine: its name is looked up off the
    // window thread, and the connection starts when it is known.
    const std::uint64_t attempt = ++connectAttempt_;
    auto pending = std::make_shared<XmppAccount>(std::move(account));
    secret::WipeSecret(account.password);
    remote::LookUpHostName(
        this,
        Guard<const std::string&>(dialogs_,
                                  [this, attempt, pending](const std::string& host) {
                                      if (attempt == connectAttempt_) {
                                          pending->resource = XmppResource(host);
                                          // Unattended: signed in again after a loss.
                                          if (xmppReconnectOn_)
                                              xmppReconnect_->Start(*pending);
                                          else
                                              Session().ConnectToServer(*pending);
                                      }
                                      secret::WipeSecret(pending->password);
                                  }),
        hostLookup_ ? hostLookup_ : remote::CanonicalHostName);
    return true;
}

void TForm1::LeaveXmpp() {
    ++connectAttempt_;  // a connection still waiting for its host name is off
    if (xmppReconnect_) xmppReconnect_->Stop();  // a sign-off is meant
    Session().Leave();
}

void TForm1::XMPPSocketConnect() {
    // The session filled the account in and opened the stream; sign-in
    // follows the server's stream header.
    journal::log("connected to the XMPP server " + xmppHost_);
}

void TForm1::XMPPAuthSuccess() {
    Connect->setEnabled(false);
    Disconnect->setEnabled(true);
    PortCOM->setEnabled(false);
    HC12->setEnabled(false);
    ShowLinkState(PlXMPP, LinkState::Connected);
    journal::log("signed in to XMPP as " + Session().OwnJid());
    if (PlServer->isEnabled() && model_->serialMode()) {
        PlServer->setCaption(QString::fromUtf8(kServerOff));
        model_->setMode(station::ConnectionMode::Server);
        model_->stopPolling();
        Timer2->start();
        model_->clearReadings();
        StartServing();
    }
    // The roster query went out with the sign-in (the session's step).
    if (model_->clientMode()) {
        PlRemoteJID->setEnabled(true);
        if (!remoteChoice_.empty() && remoteChoice_ != "auto" && PlRemoteJID->caption().isEmpty()) {
            PlRemoteJID->setCaption(QString::fromStdString(remoteChoice_));
            PlRemoteJID->setColor(vcl::clWhite);
        }
    }
}

void TForm1::XMPPAuthFail() {
    ShowLinkState(PlXMPP, LinkState::Disconnected);
    journal::log("XMPP sign-in refused by " + xmppHost_);
    dialogs_.warning(kXmppCaption, "Błąd autoryzacji na serwerze: " + xmppHost_);
}

void TForm1::XMPPPresence(const QString& from, const QString& type) {
    // The session put it into the roster; the list follows in
    // XMPPRosterChanged. The client served last has gone: the presence of
    // Timer2 resumes.
    if (serverRole() && type == QStringLiteral("unavailable") && !from.isEmpty() &&
        from == PlRemoteJID->caption()) {
        PlRemoteJID->setCaption(QString());
        journal::log("client detached: " + S(from));
    }
}

void TForm1::XMPPRosterChanged() {
    FrRoster->RefreshRoster();
    PickRemoteAutomatically();
}

void TForm1::PickRemoteAutomatically() {
    if (remoteChoice_ != "auto" || !model_->clientMode() || !PlRemoteJID->caption().isEmpty())
        return;
    const std::optional<roster::RosterRow> first = FrRoster->FirstServer();
    if (!first) return;
    PlRemoteJID->setCaption(QString::fromStdString(first->fullJid()));
    PlRemoteJID->setColor(vcl::clWhite);
    journal::log("server picked: " + first->fullJid());
    if (FrRoster->isVisible()) FrRoster->close();  // finished starts polling
}

void TForm1::XMPPMessage(const QString& from, const QString& body) {
    // Commands are served in the server role only; in the client role
    // (answers to the roster window's probes among them) they are dropped.
    if (!serverRole()) return;
    Commands().Serve(S(from), "chat", S(body));
}

void TForm1::XMPPRosterResult() {
    if (!model_->clientMode()) return;
    if (PlRemoteJID->caption().isEmpty()) {
        // Polling starts when the window closes.
        model_->stopPolling();
        ShowRoster();
        if (FrRoster->isVisible()) return;
    }
    model_->startPolling(station::kClientPollMs);
}

void TForm1::Timer2Timer() {
    serverBlink_ = !serverBlink_;
    if (serverBlink_) {
        if (PlRemoteJID->caption().isEmpty())
            Session().Engine().SendPresence("available", "available", "while( 1 ); ...", 30);
        PlServer->setColor(vcl::clLime);
    } else {
        PlServer->setColor(vcl::clBtnFace());
    }
    OwnStateQuery();
}

void TForm1::XMPPSocketDisconnect() {
    ShowLinkState(PlXMPP, LinkState::Disconnected);
    journal::log("signed out of XMPP");
    if (model_->serialMode()) {
        if (!PlRemoteJID->caption().isEmpty())
            journal::log("client detached: " + S(PlRemoteJID->caption()));
        PlRemoteJID->setCaption(QString());
        StopServing();
        if (model_->serverMode()) {
            model_->setMode(station::ConnectionMode::Serial);
            PlServer->setCaption(QString::fromUtf8(kServerOn));
            PlServer->setColor(vcl::clBtnFace());
            model_->resumePolling();  // local polling resumes at the interval it had
        }
        Timer2->stop();
        return;
    }
    if (xmppReconnect_->Armed() && model_->clientMode()) {
        // Unattended client: the role stays while it signs in again; the
        // server is chosen anew then.
        PlRemoteJID->setCaption(QString());
        PlServer->setCaption(QString());
        PlServer->setColor(vcl::clBtnFace());
        if (FrRoster->isVisible()) FrRoster->close();
        model_->stopPolling();  // the roster window's closing restarts it
        model_->clearReadings();
        return;
    }
    Connect->setEnabled(true);
    Disconnect->setEnabled(false);
    PortCOM->setEnabled(true);
    model_->stopPolling();
    Timer2->stop();
    CbSelChan->setEnabled(false);
    HC12->setEnabled(true);
    if (model_->clientMode()) model_->setMode(station::ConnectionMode::Idle);
    PlRemoteJID->setEnabled(false);
    PlRemoteJID->setCaption(QString());
    PlRemoteJID->setColor(vcl::clBtnFace());
    PlServer->setCaption(QString());
    PlServer->setColor(vcl::clBtnFace());
    if (FrRoster->isVisible()) FrRoster->close();
    model_->clearReadings();
}

void TForm1::XMPPSocketError(XmppSession::SocketErrorKind kind, const QString& detail) {
    ShowLinkState(PlXMPP, LinkState::Disconnected);
    // A certificate that fails says why (the session's text names CAFile);
    // every other kind has its fixed text.
    const std::string text = kind == XmppSession::SocketErrorKind::Certificate && !detail.isEmpty()
                                 ? S(detail)
                                 : S(XmppSession::ErrorText(kind));
    // Unattended, the reconnect policy logs the loss once and tries again.
    if (xmppReconnect_->Armed()) return;
    journal::log("XMPP connection error: " + text);
    dialogs_.warning(kXmppCaption, text);
}
