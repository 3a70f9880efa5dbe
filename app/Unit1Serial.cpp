// Main window: opening and closing the serial port, opening it again after
// a fault in unattended use, and the port dialog.
#include <QComboBox>
#include <QTimer>

#include "Guard.h"
#include "IniFile.h"
#include "Unit1.h"

namespace {
const char* const kPortErrorCaption = "Błąd portu szeregowego";
}

void TForm1::setUnattended(bool on) {
    reconnect_->setEnabled(on);
    linkJournal_->setRetrySeconds(reconnect_->active() ? reconnect_->seconds() : 0);
}

void TForm1::SerialModeClick() {
    reconnect_->stop();  // opened by hand: a run of tries starts afresh
    try {
        Serial.open();  // runs SerialAfterOpen when it succeeds
    } catch (const EComPort& e) {
        const std::string port = Serial.port();
        std::string text;
        if (e.code() == 1)
            text =
                "Błąd otwarcia portu '" + port + "'. Wybrany port jest nieprawidłowy lub zajęty.";
        else if (e.code() == 2 || e.code() == 3)
            text = "Błąd odczytu na porcie szeregowym.";
        else
            text = "Niezidentyfikowany błąd portu '" + port + "'.";
        model_->setMode(station::ConnectionMode::Serial);
        model_->setLinkState(LinkState::Error);
        ShowLinkState(PlCon, LinkState::Error);
        ShowMode();
        const bool retrying = reconnect_->lost();
        linkJournal_->openFailed(e.what(), retrying ? reconnect_->seconds() : 0);
        // Unattended, the port is tried again: the journal has the reason.
        if (!retrying) dialogs_.warning(kPortErrorCaption, text);
        return;
    }
    model_->setMode(station::ConnectionMode::Serial);
    ShowMode();
}

bool TForm1::ReopenSerialPort() {
    const station::ConnectionMode mode = model_->mode();
    reopening_ = true;
    bool open = true;
    try {
        if (Serial.connected()) Serial.close();  // the failed descriptor is gone already
        Serial.open();                           // runs SerialAfterOpen when it succeeds
    } catch (const EComPort&) {
        open = false;  // the policy tries again; the first failure is logged
    }
    reopening_ = false;
    if (!open) {
        model_->setMode(mode == station::ConnectionMode::Idle ? station::ConnectionMode::Serial
                                                              : mode);
        model_->setLinkState(LinkState::Error);
        ShowLinkState(PlCon, LinkState::Error);
        ShowMode();
    }
    return open;
}

void TForm1::SerialAfterOpen() {
    linkJournal_->portOpened(reconnect_->retrying() ? reconnect_->tries() : 0);
    Connect->setEnabled(false);
    Disconnect->setEnabled(true);
    PortCOM->setEnabled(false);
    model_->setMode(station::ConnectionMode::Serial);
    // The first poll goes out at once; with the radio modules it waits for
    // their channel to be read.
    const bool hc12 = HC12->isChecked();
    model_->startPolling(station::kSerialPollMs, !hc12);
    CbSelChan->setEnabled(hc12);
    HC12->setEnabled(false);
    model_->setLinkState(LinkState::Connected);
    ShowLinkState(PlCon, LinkState::Connected);
    RadioSetupAfterOpen();
    PlServer->setEnabled(true);
    PlServer->setCaption(QStringLiteral("Włącz serwer"));
    // Unattended: serve as a click on PlServer would, once the radio set-up
    // that this opening started has had its turn.
    if (serveWhenLinked_)
        QTimer::singleShot(
            0, this, Guard(dialogs_, [this] {
                if (PlServer->isEnabled() && PlServer->caption() == QStringLiteral("Włącz serwer"))
                    PlServerClick();
            }));
}

void TForm1::CloseSerialPort() {
    reconnect_->stop();  // closed by the user or at the end: no more tries
    try {
        Serial.close();  // runs SerialAfterClose when the port was open
    } catch (const EComPort&) {
        dialogs_.warning(kPortErrorCaption, "Zamykanie portu zakończone niepowodzeniem!");
    }
    StoreSerialSettings(ConfigPortPath(), Serial.settings());
}

void TForm1::SerialAfterClose() {
    Connect->setEnabled(true);
    Disconnect->setEnabled(false);
    PortCOM->setEnabled(true);
    model_->stopPolling();
    gate_->cancel();
    radio_->cancel();
    Timer1->stop();
    Timer2->stop();
    CbSelChan->setEnabled(false);
    HC12->setEnabled(true);
    PlServer->setEnabled(false);
    PlServer->setColor(vcl::clBtnFace());
    PlServer->setCaption(QString());
    model_->clearReadings();
    // Closed only to be opened again: the mode, the error on PlCon and the
    // XMPP side stay as they are.
    if (reopening_) return;
    linkJournal_->portClosed();
    model_->setMode(station::ConnectionMode::Idle);
    ShowMode();
    model_->setLinkState(LinkState::Disconnected);
    ShowLinkState(PlCon, LinkState::Disconnected);
    LeaveXmpp();
}

void TForm1::PortCOMClick() {
    dialogs_.editSerialSettings(Serial.settings());
    StoreSerialSettings(ConfigPortPath(), Serial.settings());
    ShowPortName();
}
