// The station service: a client's chosen server going away and coming back.
// Its "unavailable" presence empties the choice (the roster rule), four
// missed polls in a row say it is not answering; both go to the journal and
// the status strip. When its presence comes back it is chosen again, whether
// it was picked by hand or with --remote.
#include "Journal.h"
#include "StationService.h"

void StationService::watchChosenServer() {
    connect(model_.get(), &station::LinkModel::polled, this,
            [this](station::PollOutcome outcome) { onClientPolled(outcome); });
}

std::string StationService::xmppTarget() const {
    return xmppHost_ + ":" + std::to_string(xmppPort_);
}

void StationService::onClientPolled(station::PollOutcome outcome) {
    if (!model_->clientMode() || remote_->chosenServer().empty()) return;
    const std::string& server = remote_->chosenServer();
    if (outcome == station::PollOutcome::Cleared && !notAnswering_) {
        notAnswering_ = true;
        journal::log(journal::Level::Warning, "server " + server + " not answering (" +
                                                  std::to_string(station::kMissedRepliesKept + 1) +
                                                  " polls missed)");
        setStatus("Serwer " + server + " nie odpowiada");
    } else if (outcome == station::PollOutcome::Reply && notAnswering_) {
        notAnswering_ = false;
        journal::log("server " + server + " answering again");
        setStatus({});
    }
}

void StationService::chosenServerGone(const std::string& fullJid) {
    notAnswering_ = false;
    journal::log(journal::Level::Warning, "server " + fullJid +
                                              " went away (presence \"unavailable\"); it is picked "
                                              "again when it comes back");
    setStatus("Serwer " + fullJid + " nie odpowiada");
    remote_->setChosenServer({});
}

void StationService::chosenServerBack(const std::string& fullJid) {
    remote_->setChosenServer(fullJid);
    journal::log("server " + fullJid + " is back: polling it again");
    setStatus({});
}
