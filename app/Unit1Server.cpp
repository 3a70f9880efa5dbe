// Main window: the server role's command service. Chat commands of allowed
// senders are answered from the station through the window's station
// access; the sender served last is shown in PlRemoteJID.
#include <QDir>

#include "HistoryIni.h"
#include "IniFile.h"
#include "Journal.h"
#include "RemoteLinks.h"
#include "Senders.h"
#include "Unit1.h"

// Called before StartServing, which uses commands_ without a check. stationAccess_ has to be made
// first, because the constructor of commands_ is handed the object it points to.
void TForm1::MakeCommandService() {
    stationAccess_ = std::make_unique<FunctionStationAccess>(
        [this](remote::StationAccess::StateDone done) { ServerQueryState(std::move(done)); },
        [this](const std::string& name, remote::StationAccess::RelayDone done) {
            ServerRelay(name, std::move(done));
        });
    remote::CommandService::Notices notices;
    notices.remoteParty = [this](const std::string& from) {
        const QString jid = QString::fromStdString(from);
        // The caption itself is the record of the last sender, so the label and the journal change
        // only when another one takes over: commands from A, A, B log two lines.
        if (PlRemoteJID->caption() == jid) return;
        PlRemoteJID->setCaption(jid);
        journal::log("client attached: " + from);
    };
    notices.refused = [](const std::string& from, const std::string& command) {
        journal::log("command refused from a sender not allowed: " + from + " (at+" + command +
                     ")");
    };
    notices.dropped = [](const std::string& from, const std::string& command) {
        journal::log("command dropped, too many waiting: " + from + " (at+" + command + ")");
    };
    commands_ = std::make_unique<remote::CommandService>(
        *stationAccess_, nullptr,
        [this](const std::string& to, const std::string& type, const std::string& body) {
            // The service passes type before body, the engine takes body before type, so the two
            // change places here.
            Session().Engine().SendMessageStanza(to, "", body, type);
        },
        std::move(notices));
}

void TForm1::StartServing() {
    // Who may command the station: this account, and AllowedClients.
    const IniFile config(kConfigFile);
    const XmppAccount& account = Session().Account();
    const std::string domain =
        Session().ServerDomain().empty() ? account.server : Session().ServerDomain();
    commands_->SetSenders(remote::SenderCheck(
        account.user + "@" + domain,
        remote::ParseAllowedClients(config.readString("Account", remote::kAllowedClientsKey, ""))));
    if (!history_) {
        // Made at the first start and kept: StopServing leaves it alone and a later start finds it
        // again. The lambda reads the configuration file anew each time it is called, while the
        // directory is the one current at this moment.
        history_ = std::make_unique<StationHistory>(
            QDir::currentPath(), [] { return ReadHistorySettings(IniFile(kConfigFile)); });
        historyLogs_ = std::make_unique<HistoryLogProvider>(*history_, program_.clock);
    }
    commands_->SetLogProvider(historyLogs_.get());
}

void TForm1::StopServing() {
    // The default SenderCheck takes the place of the list built by StartServing, so a new start
    // has to set the senders again. The log provider stays set.
    commands_->Reset();
    commands_->SetSenders(remote::SenderCheck());
}

void TForm1::ShowHistoryMessage() {
    // Before the first StartServing there is no history and nothing to show.
    if (!history_) return;
    if (std::optional<std::string> message = history_->takeMessage()) {
        journal::log("history database: " + *message);
        PlStatus->setToolTip(QString::fromStdString(*message));
        PlStatus->setCaption(QString::fromStdString(*message));
    }
}

void TForm1::ServerQueryState(remote::StationAccess::StateDone done) {
    station::ReplyBuffer payload{};
    int n = 0;
    // The exchange runs to its end inside this call, and done is called before it returns. A port
    // exception is caught here so that the caller still gets its answer, an empty optional, just
    // as for a reply of no bytes.
    try {
        n = station::QueryStation(Serial, *linkHost_, "at+state?", payload);
    } catch (const EComPort& e) {
        journal::log(std::string("station exchange failed: ") + e.what());
        n = 0;
    }
    if (n <= 0) return done(std::nullopt);
    // The length is given explicitly, so zero bytes within the packet are kept. The check above
    // also keeps a negative n from turning into a huge size.
    done(std::string(reinterpret_cast<const char*>(payload.data()), static_cast<std::size_t>(n)));
}

void TForm1::ServerRelay(const std::string& name, remote::StationAccess::RelayDone done) {
    station::ReplyBuffer reply{};
    int count = 0;
    bool ok = false;
    try {
        // The name goes out exactly as it came, with no ending added here, and the reply is read
        // as a line. If the port throws, ok stays false and the relay ends in the same empty
        // answer as a failed exchange.
        ok = station::SendAndReceive(
            Serial, *linkHost_, reinterpret_cast<const std::uint8_t*>(name.data()),
            static_cast<int>(name.size()), reply, count, station::ReplyEnd::Line);
    } catch (const EComPort& e) {
        journal::log(std::string("station exchange failed: ") + e.what());
    }
    if (!ok || count <= 0) return done(std::nullopt);
    done(std::string(reinterpret_cast<const char*>(reply.data()), static_cast<std::size_t>(count)));
}
