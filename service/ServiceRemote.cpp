// The station service: the remote (XMPP) roles. The session owns the
// connection and runs its steps; these handlers answer its signals and keep
// the link and remote models in the state of the role in force.
#include <memory>

#include "ClientSource.h"
#include "GateAccess.h"
#include "Guard.h"
#include "IniFile.h"
#include "Journal.h"
#include "PasswordStore.h"
#include "Reconnect.h"
#include "Resource.h"
#include "RoleSource.h"
#include "ServiceChartHost.h"
#include "SessionLogSource.h"
#include "StationService.h"
#include "StoredCommand.h"
#include "XmppSettings.h"

namespace {

const char* const kXmppCaption = "Błąd XMPP";
// What to change when the server refuses the account's password: the
// journal's second line and the status strip's rest.
const std::string kRefusedHint =
    "zapisz właściwe hasło poleceniem wiatrownik --set-password w katalogu roboczym albo popraw "
    "User i Password w sekcji [Account] pliku Konfiguracja.ini";
// The journal's head for a command the server kept too long (folded per
// sender as the refusals are).
const char* const kStaleCommandLine =
    "polecenie przechowane przez serwer XMPP dłużej niż 10 s, nie wykonano";

std::string S(const QString& text) {
    return text.toStdString();
}

}  // namespace

void StationService::connectSession() {
    makeCommandService();
    XmppSession& session = program_.Session();
    xmppReconnect_ = std::make_unique<XmppReconnect>(session, timers_);
    clientSource_ =
        std::make_unique<ClientSource>(session, [this] { return remote_->chosenServer(); });
    roleSource_ = std::make_unique<RoleSource>(serial_, *gateSource_, *clientSource_);
    model_->setSource(roleSource_.get());
    logSource_ = std::make_unique<SessionLogSource>(session);
    chartHost_ = std::make_unique<ServiceChartHost>(*remote_, *model_);
    chartJob_ = std::make_unique<chart::ChartJob>(*chartHost_);
    chartJob_->setLogSource(logSource_.get());
    roster_ = std::make_unique<roster::RosterModel>(
        session.Engine().roster, [this](const std::string& to, const std::string& body) {
            program_.Session().Engine().SendMessageStanza(to, "", body, "chat");
        });
    // A server picked from the list is the one polled.
    connect(roster_.get(), &roster::RosterModel::serverChosen, this,
            [this](const std::string& jid) { remote_->setChosenServer(jid); });
    connect(&session, &XmppSession::connected, this, Guard(notifier_, [this] { onConnected(); }));
    connect(&session, &XmppSession::connecting, this,
            [this](const QString& host, quint16 port, bool) {
                xmppHost_ = S(host);
                xmppPort_ = port;
            });
    connect(&session, &XmppSession::stateChanged, this, [this](XmppSession::State state) {
        remote_->setSigningIn(state == XmppSession::State::SigningIn);
    });
    watchChosenServer();
    connect(&session, &XmppSession::signedIn, this, Guard(notifier_, [this] { onSignedIn(); }));
    connect(&session, &XmppSession::signInRefused, this,
            Guard(notifier_, [this] { onSignInRefused(); }));
    connect(&session, &XmppSession::presence, this,
            Guard<const QString&, const QString&>(
                notifier_,
                [this](const QString& from, const QString& type) { onPresence(from, type); }));
    connect(&session, &XmppSession::rosterChanged, this,
            Guard(notifier_, [this] { onRosterChanged(); }));
    connect(&session, &XmppSession::rosterReceived, this,
            Guard(notifier_, [this] { onRosterResult(); }));
    connect(&session, &XmppSession::chatMessage, this,
            Guard<const QString&, const QString&, const QStringList&>(
                notifier_,
                [this](const QString& from, const QString& body, const QStringList& delayStamps) {
                    onMessage(from, body, delayStamps);
                }));
    connect(&session, &XmppSession::disconnected, this,
            Guard(notifier_, [this] { onDisconnected(); }));
    connect(&session, &XmppSession::socketError, this,
            Guard<XmppSession::SocketErrorKind, const QString&>(
                notifier_, [this](XmppSession::SocketErrorKind kind, const QString& text) {
                    onSocketError(kind, text);
                }));
}

bool StationService::startClient() {
    const station::ConnectionMode before = model_->mode();
    // The resource is built for the client role.
    model_->setMode(station::ConnectionMode::Client);
    if (startXmpp()) return true;
    model_->setMode(before);  // no connection, no client role
    return false;
}

void StationService::toggleServer() {
    if (remote_->serverSwitch() == ServerSwitch::Off) {
        alarmsOnly_ = false;  // serving now: the connection starts afresh
        startXmpp();
    } else if (remote_->serverSwitch() == ServerSwitch::On)
        leaveXmpp();
}

void StationService::chooseServer() {
    model_->stopPolling();
    beginServerChoice();
}

void StationService::beginServerChoice() {
    if (choosing_) return;
    choosing_ = true;
    Q_EMIT serverChoiceChanged(true);
    // Picked unattended as soon as the list has a server.
    pickRemoteAutomatically();
}

void StationService::endServerChoice() {
    if (!choosing_) return;
    choosing_ = false;
    Q_EMIT serverChoiceChanged(false);
    // Polling goes on once the choice is over, whether a server was
    // picked or not.
    if (model_->clientMode()) model_->startPolling(station::kClientPollMs);
}

void StationService::cancelServerChoice() {
    if (!choosing_) return;
    choosing_ = false;
    Q_EMIT serverChoiceChanged(false);
}

std::string StationService::xmppResource(const std::string& hostName) const {
    remote::ResourceParts parts;
    parts.serialMode = model_->serialMode();
    parts.xmppMode = model_->clientMode();
    parts.alarmsOnly = alarmsOnly_ && !parts.xmppMode;
    parts.port = serial_.port();
    parts.channelLabel = program_.channelLabel;
    parts.startTime = program_.clock.now();
    // The name was looked up off the event loop; the builder only joins.
    return remote::BuildResource(parts, hostName);
}

std::optional<std::string> StationService::accountPassword(const IniFile& config) {
    const secret::PasswordStore store;
    secret::SecretResult stored = store.unprotect(settings::Text(config, settings::kPassword));
    if (stored.ok()) return std::move(stored.value);
    if (stored.error == secret::SecretError::KeyRefused ||
        stored.error == secret::SecretError::KeyUnavailable) {
        notifier_.warning(kXmppCaption, stored.message);
        return std::nullopt;
    }
    // None stored, a plain-text value (never sent as it is) or one that no
    // longer decrypts: the user is asked.
    bool remember = false;
    std::optional<std::string> typed = notifier_.askPassword(remember);
    if (!typed) {
        // A key file gone or damaged is named, with the way to store the
        // password again; otherwise no password was given.
        notifier_.warning(kXmppCaption, secret::NoPasswordMessage(stored));
        return std::nullopt;
    }
    if (remember) {
        secret::SecretResult kept = store.protect(*typed);
        if (kept.ok())
            settings::SetText(config, settings::kPassword, kept.value);
        else
            notifier_.warning(kXmppCaption, kept.message);
    }
    return typed;
}

bool StationService::startXmpp() {
    const IniFile config(kConfigFile);
    // Server, port, user, domain and the transport security settings; the
    // password and the resource are filled in here.
    XmppAccount account = xmppsettings::ReadAccount(config, kDefaultXmppServer);
    std::optional<std::string> password;
    if (alarmsOnly_) {
        // Never a dialog for the alarms: only the stored password.
        secret::SecretResult stored =
            secret::PasswordStore().unprotect(settings::Text(config, settings::kPassword));
        if (!stored.ok()) {
            journal::log(
                "alarmy bez XMPP: brak zapisanego hasła konta (wiatrownik "
                "--set-password)");
            return false;
        }
        password = std::move(stored.value);
    } else {
        password = accountPassword(config);
    }
    if (!password) return false;
    account.password = std::move(*password);
    secret::WipeSecret(*password);
    xmppHost_ = account.server;
    // The resource names this machine: its name is looked up off the
    // event loop, and the connection starts when it is known.
    const std::uint64_t attempt = ++connectAttempt_;
    auto pending = std::make_shared<XmppAccount>(std::move(account));
    secret::WipeSecret(account.password);
    remote::LookUpHostName(
        this,
        Guard<const std::string&>(notifier_,
                                  [this, attempt, pending](const std::string& host) {
                                      if (attempt == connectAttempt_) {
                                          pending->resource = xmppResource(host);
                                          resourceChannel_ = program_.channelLabel;
                                          // Unattended: signed in again after a loss.
                                          if (xmppReconnectOn_)
                                              xmppReconnect_->Start(*pending);
                                          else
                                              session().ConnectToServer(*pending);
                                      }
                                      secret::WipeSecret(pending->password);
                                  }),
        hostLookup_ ? hostLookup_ : remote::CanonicalHostName);
    return true;
}

bool StationService::signInForAlarms() {
    if (alarmsOnly_ || !model_->serialMode() || model_->serverMode() ||
        session().state() != XmppSession::State::Offline)
        return false;
    alarmsOnly_ = true;
    const bool reconnect = xmppReconnectOn_;
    xmppReconnectOn_ = true;  // a lost connection is signed in again
    const bool started = startXmpp();
    xmppReconnectOn_ = reconnect || started;
    if (!started) alarmsOnly_ = false;
    return started;
}

void StationService::leaveXmpp() {
    alarmsOnly_ = false;
    ++connectAttempt_;  // a connection still waiting for its host name is off
    if (xmppReconnect_) xmppReconnect_->Stop();  // a sign-off is meant
    session().Leave();
}

void StationService::onConnected() {
    // The session filled the account in and opened the stream; sign-in
    // follows the server's stream header.
    journal::log("connected to the XMPP server " + xmppTarget());
}

void StationService::onSignedIn() {
    setEngaged(true);
    signedIn_ = true;
    remote_->setSigningIn(false);
    remote_->setXmppState(station::LinkState::Connected);
    journal::log("signed in to XMPP as " + session().OwnJid());
    if (alarmsOnly_) return;  // neither serving nor polling: the alarms only
    if (remote_->serverSwitch() == ServerSwitch::Off && model_->serialMode()) {
        remote_->setServerSwitch(ServerSwitch::On);
        model_->setMode(station::ConnectionMode::Server);
        model_->stopPolling();
        serverTimer_->start();
        model_->clearReadings();
        startServing();
    }
    // The roster query went out with the sign-in (the session's step).
    if (model_->clientMode())
        if (const std::optional<std::string> fixed = roster_->fixedChoice(remote_->chosenServer()))
            remote_->setChosenServer(*fixed);
}

void StationService::onSignInRefused() {
    remote_->setSigningIn(false);
    remote_->setXmppState(station::LinkState::Disconnected);
    journal::log(journal::Level::Error, "XMPP sign-in refused by " + xmppTarget() +
                                            ": the account's user name or password is wrong");
    journal::log(journal::Level::Error, kRefusedHint);
    setStatus("Serwer XMPP " + xmppTarget() + " odrzucił hasło konta: " + kRefusedHint);
    notifier_.warning(kXmppCaption, "Błąd autoryzacji na serwerze: " + xmppHost_);
}

void StationService::onPresence(const QString& from, const QString& type) {
    // The session put it into the roster; the list follows in
    // onRosterChanged. A client that has gone is detached; once none is
    // left, the beat's presence resumes.
    if (model_->serverMode() && type == QStringLiteral("unavailable") && !from.isEmpty()) {
        attached_->unavailable(S(from));
        remote_->detach(S(from));
    }
}

void StationService::onRosterChanged() {
    // A chosen server that has gone offline is forgotten, and chosen again
    // when it is back.
    const roster::ChoiceChange change =
        roster_->rosterChanged(remote_->chosenServer(), model_->clientMode());
    if (!change.gone.empty()) chosenServerGone(change.gone);
    if (!change.back.empty()) chosenServerBack(change.back);
    pickRemoteAutomatically();
}

void StationService::pickRemoteAutomatically() {
    const std::optional<roster::RosterRow> first =
        roster_->automaticChoice(remote_->chosenServer(), model_->clientMode());
    if (!first) return;
    remote_->setChosenServer(first->fullJid());
    journal::log("server picked: " + first->fullJid());
    // A presence can name the server before the roster's result has come;
    // polling starts at once then rather than with that result.
    if (choosing_)
        endServerChoice();
    else
        model_->startPolling(station::kClientPollMs);
}

void StationService::onMessage(const QString& from, const QString& body,
                               const QStringList& delayStamps) {
    if (chatFilter_ && chatFilter_(from, body)) return;
    // Commands are served in the server role only; in the client role
    // (answers to the roster window's probes among them) they are dropped.
    if (!model_->serverMode()) return;
    // Kept by the server while this copy was signed out, and asked too long
    // ago to be run now. Every mark counts: one a sender added can only
    // hold its own command back.
    const std::string text = S(body);
    for (const QString& stamp : delayStamps) {
        if (!remote::StoredTooLong(S(stamp), program_.clock)) continue;
        if (const std::optional<remote::Command> command = remote::ParseCommand(text))
            senderJournal_->report(kStaleCommandLine, S(from), command->command);
        return;
    }
    commands_->Serve(S(from), "chat", text);
}

void StationService::onRosterResult() {
    if (!model_->clientMode()) return;
    if (remote_->chosenServer().empty()) {
        // Polling starts when the choice is over.
        model_->stopPolling();
        beginServerChoice();
        if (choosing_) return;
    }
    model_->startPolling(station::kClientPollMs);
}

void StationService::serverBeat() {
    remote_->setServerLight(!remote_->serverLight());
    if (remote_->serverLight() && remote_->attached().empty())
        session().Engine().SendPresence("available", "available", "while( 1 ); ...", 30);
    ownStateQuery();
}

void StationService::onDisconnected() {
    remote_->setSigningIn(false);
    remote_->setXmppState(station::LinkState::Disconnected);
    if (signedIn_)
        journal::log("signed out of XMPP");
    else
        journal::log("XMPP connection to " + xmppTarget() + " ended before signing in");
    signedIn_ = false;
    notAnswering_ = false;
    if (model_->serialMode()) {
        stopServing();  // every client detached
        remote_->detachAll();
        if (model_->serverMode()) {
            model_->setMode(station::ConnectionMode::Serial);
            remote_->setServerLight(false);
            remote_->setServerSwitch(ServerSwitch::Off);
            model_->resumePolling();  // local polling resumes at the interval it had
        }
        serverTimer_->stop();
        return;
    }
    if (xmppReconnect_->Armed() && model_->clientMode()) {
        // Unattended client: the role stays while it signs in again; the
        // server is chosen anew then.
        remote_->setChosenServer({});
        remote_->setReceiveLight(ReceiveLight::Off);
        cancelServerChoice();
        model_->stopPolling();  // the next choice's end restarts it
        model_->clearReadings();
        return;
    }
    setEngaged(false);
    model_->stopPolling();
    serverTimer_->stop();
    setChannelSelectable(false);
    roster_->forgetLost();
    if (model_->clientMode()) model_->setMode(station::ConnectionMode::Idle);
    remote_->setChosenServer({});
    remote_->detachAll();
    remote_->setReceiveLight(ReceiveLight::Off);
    remote_->setServerLight(false);
    remote_->setServerSwitch(ServerSwitch::Unavailable);
    cancelServerChoice();
    model_->clearReadings();
}

void StationService::onSocketError(XmppSession::SocketErrorKind kind, const QString& detail) {
    remote_->setSigningIn(false);
    remote_->setXmppState(station::LinkState::Disconnected);
    // A certificate that fails says why (the session's text names CAFile);
    // every other kind has its fixed text.
    const std::string text = kind == XmppSession::SocketErrorKind::Certificate && !detail.isEmpty()
                                 ? S(detail)
                                 : S(XmppSession::ErrorText(kind));
    // The box keeps its fixed text; the strip and the journal say where and why.
    const std::string reason = detail.isEmpty() ? std::string("no reason given") : S(detail);
    setStatus(text + " (" + xmppTarget() + ": " + reason + ")");
    // Unattended, the reconnect policy logs the loss once and tries again.
    if (xmppReconnect_->Armed()) return;
    journal::log(journal::Level::Error, "XMPP connection to " + xmppTarget() +
                                            " failed: " + reason + " (\"" + text + "\")");
    notifier_.warning(kXmppCaption, text);
}
