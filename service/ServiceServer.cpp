// The station service: the server role's command service. Chat commands of
// allowed senders are answered from the station through the line's
// gatekeeper; the clients are attached and detached by their commands, their
// "unavailable" and their silence; the sender served last is the remote
// model's. Every state exchange gives the history its sample.
#include <QDir>
#include <algorithm>

#include "GateAccess.h"
#include "HistoryLogProvider.h"
#include "HistorySettingsWatch.h"
#include "IniFile.h"
#include "Journal.h"
#include "Readings.h"
#include "Senders.h"
#include "Settings.h"
#include "StationHistory.h"
#include "StationService.h"

void StationService::makeCommandService() {
    stationAccess_ = std::make_unique<remote::GateStationAccess>(*gate_);
    attached_ = std::make_unique<remote::AttachedClients>(timers_);
    attached_->onLeave = [this](const std::string& jid) { remote_->detach(jid); };
    senderJournal_ = std::make_unique<remote::SenderJournal>(timers_);
    remote::CommandService::Notices notices;
    notices.remoteParty = [this](const std::string& from) {
        attached_->command(from);
        remote_->attach(from);  // the one served last
    };
    notices.refused = [this](const std::string& from, const std::string& command) {
        senderJournal_->report("command refused from a sender not allowed", from, command);
    };
    notices.dropped = [this](const std::string& from, const std::string& command) {
        senderJournal_->report("command dropped, too many waiting", from, command);
    };
    notices.relayRefused = [this](const std::string& from, const std::string& command) {
        senderJournal_->report("relay refused, not a station command", from, command);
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
    history();
    commands_->SetLogProvider(historyLogs_.get());
}

void StationService::stopServing() {
    commands_->Reset();
    commands_->SetSenders(remote::SenderCheck());
    attached_->clear();
    senderJournal_->flush();
}

void StationService::showHistoryMessage() {
    if (!history_) return;
    if (std::optional<std::string> message = history_->takeMessage()) {
        journal::log(journal::Level::Error, "history database: \"" + *message + "\"");
        statusText_ = *message;
        Q_EMIT historyMessage(*message);
    }
}

void StationService::stateRead(const station::PollResult& result) {
    if (result.kind == station::PollResult::Kind::Payload && model_->serverMode())
        recordSample(result.payload.data(), static_cast<int>(result.payload.size()));
    // Polling brings the readings itself; a serving copy keeps those of
    // every exchange on the line, whoever asked for it, so a feed's first
    // look finds the station's last answer.
    if (model_->polling() || !model_->serialMode()) return;
    if (result.kind == station::PollResult::Kind::Payload ||
        result.kind == station::PollResult::Kind::NoAnswer)
        model_->applyPoll(result);
}

void StationService::lineFault(const std::string& text) {
    // A poll's own fault reaches the model through the poll; any other
    // exchange's fault (a client's query, a relay, the history's query)
    // is the same news for the reconnect policy and the journal.
    if (model_->polling() || !serial_.connected()) return;
    model_->applyPoll(station::PollResult::Fault(text));
}

void StationService::wantReadingWithin(std::chrono::milliseconds freshness) {
    // Only the serial line has readings to share; a client polls its
    // server anyway.
    if (!model_->serialMode() || !serial_.connected()) return;
    gate_->wantReadingWithin(freshness);
}

StationHistory& StationService::history() {
    if (!history_) {
        auto settings = std::make_shared<HistorySettingsWatch>(kConfigFile);
        history_ = std::make_unique<StationHistory>(QDir::currentPath(),
                                                    [settings] { return settings->current(); });
        historyLogs_ = std::make_unique<HistoryLogProvider>(*history_, program_.clock);
        seedTendency();
    }
    return *history_;
}

void StationService::seedTendency() {
    if (!history_) return;
    const std::int64_t now = program_.clock.now();
    const auto samples = [&](const char* kind, std::int64_t from) {
        std::vector<HistoryPoint> points;
        std::vector<std::pair<std::int64_t, double>> out;
        if (history_->series(kind, from, now, 0, points)) {
            out.reserve(points.size());
            for (const HistoryPoint& p : points) out.emplace_back(p.time, p.value);
        }
        return out;
    };
    derived_->seedPressure(samples(
        "press", now - derived::PressureTendency::kSpan - derived::PressureTendency::kSlack));
    derived_->seedRain(samples("rain", std::min(derived::LocalMidnight(now), now - 86400)));
}

void StationService::recordSample(const std::uint8_t* payload, int n) {
    if (!history_ || !history_->sampleDue(program_.clock.now())) return;
    Readings readings{};
    DecodeState(pages_->maps(), payload, static_cast<unsigned>(n), readings);
    recordReadings(readings);
}

void StationService::recordReadings(const Readings& readings) {
    if (!history_) return;
    const std::int64_t now = program_.clock.now();
    if (!history_->sampleDue(now)) return;
    std::vector<Sample> samples;
    for (std::size_t page = 0; page < readings.size(); ++page)
        for (const auto& [key, entry] : pages_->maps()[page].entries) {
            if (key >= kMaxEntries) continue;
            const Reading& reading = readings[page][key];
            samples.push_back(
                {entry.kind, reading.present ? std::optional<float>(reading.value) : std::nullopt});
        }
    // The derived values are sampled like the maps' entries, from the same
    // reading (taking it again changes none of the sums).
    derived_->update(readings);
    for (std::size_t i = 0; i < derived_->entries().size(); ++i) {
        const Reading& reading = derived_->values()[i];
        samples.push_back({derived_->entries()[i].kind,
                           reading.present ? std::optional<float>(reading.value) : std::nullopt});
    }
    history_->record(now, samples);
    showHistoryMessage();
}

void StationService::ownStateQuery() {
    // While it serves and no client's polls give the minute's sample, the
    // copy asks the station itself, sharing the next state exchange.
    if (!history_ || !model_->serverMode() || !session().SignedIn()) return;
    const std::int64_t now = program_.clock.now();
    if (!history_->ownQueryDue(now)) return;
    history_->ownQueryStarted(now);
    gate_->queryState({}, [](const station::PollResult&) {});
}
