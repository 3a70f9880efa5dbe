// The station service: the server role's command service. Chat commands of
// allowed senders are answered from the station through the service's
// station access; the sender served last is attached in the remote model.
#include <QDir>

#include "HistoryIni.h"
#include "IniFile.h"
#include "Journal.h"
#include "Readings.h"
#include "RemoteLinks.h"
#include "Senders.h"
#include "Settings.h"
#include "StationHistory.h"
#include "StationService.h"

void StationService::makeCommandService() {
    stationAccess_ = std::make_unique<FunctionStationAccess>(
        [this](remote::StationAccess::StateDone done) { serverQueryState(std::move(done)); },
        [this](const std::string& name, remote::StationAccess::RelayDone done) {
            serverRelay(name, std::move(done));
        });
    remote::CommandService::Notices notices;
    notices.remoteParty = [this](const std::string& from) {
        if (remote_->attach(from)) journal::log("client attached: " + from);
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
            session().Engine().SendMessageStanza(to, "", body, type);
        },
        std::move(notices));
}

void StationService::startServing() {
    // Who may command the station: this account, and AllowedClients.
    const IniFile config(kConfigFile);
    const XmppAccount& account = session().Account();
    const std::string domain =
        session().ServerDomain().empty() ? account.server : session().ServerDomain();
    commands_->SetSenders(remote::SenderCheck(
        account.user + "@" + domain,
        remote::ParseAllowedClients(settings::Text(config, settings::kAllowedClients))));
    if (!history_) {
        history_ = std::make_unique<StationHistory>(
            QDir::currentPath(), [] { return ReadHistorySettings(IniFile(kConfigFile)); });
        historyLogs_ = std::make_unique<HistoryLogProvider>(*history_, program_.clock);
    }
    commands_->SetLogProvider(historyLogs_.get());
}

void StationService::stopServing() {
    commands_->Reset();
    commands_->SetSenders(remote::SenderCheck());
}

void StationService::showHistoryMessage() {
    if (!history_) return;
    if (std::optional<std::string> message = history_->takeMessage()) {
        journal::log(journal::Level::Error, "history database: \"" + *message + "\"");
        Q_EMIT historyMessage(*message);
    }
}

void StationService::serverQueryState(remote::StationAccess::StateDone done) {
    // The same state query (and packet check) as a poll of the serial way.
    serialSource_->query("at+state?", [this, done = std::move(done)](const station::PollResult& r) {
        if (r.kind == station::PollResult::Kind::Fault)
            journal::log("station exchange failed: " + r.text);
        if (r.kind != station::PollResult::Kind::Payload || r.payload.empty())
            return done(std::nullopt);
        recordSample(r.payload.data(), static_cast<int>(r.payload.size()));
        done(std::string(r.payload.begin(), r.payload.end()));
    });
}

void StationService::serverRelay(const std::string& name, remote::StationAccess::RelayDone done) {
    // The answer is what comes within the longer first-byte wait, until the
    // line falls quiet or the buffer is full.
    link_->exchange(
        name, station::ReplyEnd::Quiet,
        [done = std::move(done)](const station::ExchangeResult& r) {
            if (r.kind != station::ExchangeResult::Kind::Reply || r.count <= 0)
                return done(std::nullopt);
            done(std::string(reinterpret_cast<const char*>(r.bytes.data()),
                             static_cast<std::size_t>(r.count)));
        },
        station::kRelayFirstByteWaitMs);
}

void StationService::recordSample(const std::uint8_t* payload, int n) {
    if (!history_) return;
    const std::int64_t now = program_.clock.now();
    if (!history_->sampleDue(now)) return;
    Readings readings{};
    DecodeState(program_.pages, payload, static_cast<unsigned>(n), readings);
    std::vector<Sample> samples;
    for (std::size_t page = 0; page < readings.size(); ++page)
        for (const auto& [key, entry] : program_.pages[page].entries) {
            if (key >= kMaxEntries) continue;
            const Reading& reading = readings[page][key];
            samples.push_back(
                {entry.kind, reading.present ? std::optional<float>(reading.value) : std::nullopt});
        }
    history_->record(now, samples);
    showHistoryMessage();
}

void StationService::ownStateQuery() {
    // While it serves and no client's polls give the minute's sample, the
    // copy asks the station itself, through the same one-at-a-time link.
    if (!history_ || !model_->serverMode() || !session().SignedIn()) return;
    const std::int64_t now = program_.clock.now();
    if (!history_->ownQueryDue(now)) return;
    history_->ownQueryStarted(now);
    serverQueryState([](std::optional<std::string>) {});
}
