// The station service: opening and closing the serial port, opening it
// again after a fault in unattended use, and the radio channel.
#include <QTimer>

#include "Guard.h"
#include "IniFile.h"
#include "SerialSettings.h"
#include "StationService.h"

namespace {

const char* const kPortErrorCaption = "Błąd portu szeregowego";

// The reason the journal gives, for the box: the strip's Polish text and
// the system's own words, when the port named them.
std::string OpenFailureReason(const EComPort& e) {
    const std::string why = e.what();
    std::string reason;
    if (!e.statusText().empty()) reason = "\n\n" + e.statusText();
    if (!why.empty() && e.statusText().find(why) == std::string::npos)
        reason += (reason.empty() ? "\n\n(" : "\n(") + why + ")";
    return reason;
}

}  // namespace

void StationService::setUnattended(bool on) {
    reconnect_->setEnabled(on);
    linkJournal_->setRetrySeconds(reconnect_->active() ? reconnect_->seconds() : 0);
}

void StationService::openSerial() {
    reconnect_->stop();  // opened by hand: a run of tries starts afresh
    try {
        serial_.open();  // runs serialAfterOpen when it succeeds
    } catch (const EComPort& e) {
        const std::string port = serial_.port();
        std::string text;
        if (e.code() == 1)
            text = "Błąd otwarcia portu '" + port +
                   "'. Wybrany port jest nieprawidłowy lub zajęty." + OpenFailureReason(e);
        else if (e.code() == 2 || e.code() == 3)
            text = "Błąd odczytu na porcie szeregowym.";
        else
            text = "Niezidentyfikowany błąd portu '" + port + "'.";
        model_->setMode(station::ConnectionMode::Serial);
        model_->setLinkState(station::LinkState::Error);
        const bool retrying = reconnect_->lost();
        linkJournal_->openFailed(e.what(), retrying ? reconnect_->seconds() : 0);
        if (!e.statusText().empty()) {
            openFailureShown_ = true;
            setStatus(e.statusText());
        }
        // Unattended, the port is tried again: the journal has the reason.
        if (!retrying) notifier_.warning(kPortErrorCaption, text);
        return;
    }
    model_->setMode(station::ConnectionMode::Serial);
}

bool StationService::reopenSerial() {
    const station::ConnectionMode mode = model_->mode();
    reopening_ = true;
    bool open = true;
    try {
        if (serial_.connected()) serial_.close();  // the failed descriptor is gone already
        serial_.open();                            // runs serialAfterOpen when it succeeds
    } catch (const EComPort&) {
        open = false;  // the policy tries again; the first failure is logged
    }
    reopening_ = false;
    if (!open) {
        model_->setMode(mode == station::ConnectionMode::Idle ? station::ConnectionMode::Serial
                                                              : mode);
        model_->setLinkState(station::LinkState::Error);
    }
    return open;
}

void StationService::serialAfterOpen() {
    linkJournal_->portOpened(reconnect_->retrying() ? reconnect_->tries() : 0);
    // The serial link's copy keeps the station's history. Its database is
    // opened on the loop's next turn, after the first query has gone out.
    QTimer::singleShot(0, this, [this] { history(); });
    if (openFailureShown_) {  // the strip's reason is over
        openFailureShown_ = false;
        setStatus({});
    }
    setEngaged(true);
    if (model_->serverMode()) {
        // Opened again while serving: the session and its clients stay;
        // the next query goes out on the new port. The channel is read
        // again (the resource follows when it has changed).
        model_->setLinkState(station::LinkState::Connected);
        setChannelSelectable(hc12_);
        Q_EMIT serialOpened();
        radio_->afterOpen(hc12_);
        return;
    }
    model_->setMode(station::ConnectionMode::Serial);
    // The first poll goes out at once; with the radio modules it waits for
    // their channel to be read.
    model_->startPolling(station::kSerialPollMs, !hc12_);
    setChannelSelectable(hc12_);
    model_->setLinkState(station::LinkState::Connected);
    Q_EMIT serialOpened();
    radio_->afterOpen(hc12_);
    remote_->setServerSwitch(ServerSwitch::Off);
    // Unattended: serve as a click on PlServer would, once the radio set-up
    // that this opening started is over, so that the resource names the
    // channel read (or "C000" when the read failed).
    serveAfterRadio_ = serveWhenLinked_ && radio_->busy();
    if (serveWhenLinked_ && !serveAfterRadio_)
        QTimer::singleShot(0, this, Guard(notifier_, [this] {
                               if (remote_->serverSwitch() == ServerSwitch::Off) toggleServer();
                           }));
}

void StationService::radioFinished() {
    if (serveAfterRadio_) {
        serveAfterRadio_ = false;
        if (remote_->serverSwitch() == ServerSwitch::Off) toggleServer();
        return;
    }
    // Serving under a resource that names another channel: signed in anew,
    // so the roster shows the channel in use.
    if (model_->serverMode() && session().SignedIn() && program_.channelLabel != resourceChannel_)
        startXmpp();
}

void StationService::closeSerial() {
    reconnect_->stop();  // closed by the user or at the end: no more tries
    try {
        serial_.close();  // runs serialAfterClose when the port was open
    } catch (const EComPort&) {
        notifier_.warning(kPortErrorCaption, "Zamykanie portu zakończone niepowodzeniem!");
    }
    StoreSerialSettings(ConfigPortPath(), serial_.settings());
}

void StationService::storePortSettings() {
    StoreSerialSettings(ConfigPortPath(), serial_.settings());
    Q_EMIT portChanged();
}

void StationService::serialAfterClose() {
    model_->stopPolling();
    gate_->cancel();  // whatever waits for the line hears "no answer"
    radio_->cancel();
    serveAfterRadio_ = false;
    pollTimer_->stop();
    // Closed to be opened again while serving: the session, its clients
    // and the beat go on; queries fail until the port is back.
    if (reopening_ && model_->serverMode()) {
        model_->clearReadings();
        return;
    }
    setEngaged(false);
    serverTimer_->stop();
    setChannelSelectable(false);
    remote_->setServerLight(false);
    remote_->setServerSwitch(ServerSwitch::Unavailable);
    model_->clearReadings();
    // Closed only to be opened again: the mode, the error on PlCon and the
    // XMPP side stay as they are.
    if (reopening_) return;
    linkJournal_->portClosed();
    model_->setMode(station::ConnectionMode::Idle);
    model_->setLinkState(station::LinkState::Disconnected);
    leaveXmpp();
}

void StationService::setChannel(const std::string& channelName) {
    radio_->setChannel(channelName);
}
