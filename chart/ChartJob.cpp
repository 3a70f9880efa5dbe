/*
 * Takes a chart from log request to picture file: start asks for the log, logReceived checks the
 * reply and begins the download, and downloaded checks the file. Each step reports through
 * setState. Both answers come by callbacks that carry the generation_ of their run; cancel raises
 * it, so late answers are ignored. start stops the host's polling and only stop resumes it, so it
 * stays off after success or failure.
 */
#include "ChartJob.h"

#include <QFileInfo>
#include <QTimer>

#include "ChartAddress.h"
#include "Settings.h"

namespace chart {

ChartJob::ChartJob(ChartHost& host, QObject* parent) : QObject(parent), host_(host) {}

ChartJob::~ChartJob() {
    if (logs_) logs_->cancel();  // no answer may reach a job that is gone
}

// Both fields are set before the signal, so a slot reads the new state with its message.
void ChartJob::setState(State state, const std::string& message) {
    state_ = state;
    message_ = message;
    Q_EMIT stateChanged(state);
}

void ChartJob::cancel() {
    // Raised first, so an answer delivered during the cancelling below is already out of date.
    ++generation_;
    if (logs_) logs_->cancel();
    download_.cancel();
}

void ChartJob::start(const std::string& logName, const std::string& valueKind) {
    cancel();
    const std::uint64_t generation = generation_;
    const std::string command = ChartCommand(logName, valueKind);
    valueKind_ = valueKind;
    title_ = ChartTitle(valueKind, logName);
    host_.stopPolling();
    setState(State::AskingLog, "Pobieranie wykresu...");

    const std::string jid = host_.remoteJid();
    auto answered = [this, generation, command, jid](std::optional<std::string> reply) {
        if (generation == generation_) logReceived(command, jid, reply);
    };
    // Without a log source the failure comes from the event loop, after start has returned.
    if (logs_)
        logs_->requestLog(jid, command, answered);
    else
        QTimer::singleShot(0, this, [answered] { answered(std::nullopt); });
}

void ChartJob::stop() {
    cancel();
    host_.startPolling();
    setState(State::Idle);
}

void ChartJob::logReceived(const std::string& command, const std::string& jid,
                           const std::optional<std::string>& reply) {
    if (!reply)
        return setState(State::Failed,
                        "Brak odpowiedzi od \"" + jid + "\" dla komendy \"" + command + "\"!");
    if (reply->empty() || *reply == "n/a") return setState(State::Failed, "Wykres niedostępny!");
    const std::vector<std::string> lines = LogLines(*reply);
    // The first line is no pair, so two logs need three lines.
    if (lines.size() < 3)
        return setState(State::Failed,
                        "Wykres zostanie wygenerowany po odebraniu minimum dwóch logów.");
    // Kept so that downloaded names the address used, even if the setting changes meanwhile.
    lastBaseUrl_ = settings::Text(settings::kChartUrl);
    const std::string address = ChartAddress(lastBaseUrl_, LogPairs(lines), valueKind_);
    const std::uint64_t generation = generation_;
    setState(State::Downloading, "Pobieranie wykresu...");
    download_.DownloadFile(address, kChartFile, [this, generation](DownloadResult result) {
        if (generation == generation_) downloaded(result);
    });
}

void ChartJob::downloaded(DownloadResult result) {
    const std::string file = kChartFile;
    if (result == DownloadResult::Failed)
        return setState(State::Failed,
                        "Wystąpił błąd pobierania pliku z adresu: \"" + lastBaseUrl_ + "\"!");
    if (result == DownloadResult::NoFile || !QFileInfo::exists(QString::fromStdString(file)))
        return setState(State::Failed, "Brak pliku \"" + file + "\"!");
    setState(State::Ready);
}

}  // namespace chart
