// Main window: opening and closing the serial port and the port dialog.
#include <QComboBox>
#include <QTimer>

#include "Guard.h"
#include "IniFile.h"
#include "Unit1.h"

namespace {
const char* const kPortErrorCaption = "Błąd portu szeregowego";
}

void TForm1::SerialModeClick() {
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
        dialogs_.warning(kPortErrorCaption, text);
        return;
    }
    model_->setMode(station::ConnectionMode::Serial);
    ShowMode();
}

void TForm1::SerialAfterOpen() {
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
    link_->cancel();
    radio_->cancel();
    model_->stopPolling();
    Timer1->stop();
    Timer2->stop();
    CbSelChan->setEnabled(false);
    HC12->setEnabled(true);
    model_->setMode(station::ConnectionMode::Idle);
    ShowMode();
    model_->setLinkState(LinkState::Disconnected);
    ShowLinkState(PlCon, LinkState::Disconnected);
    PlServer->setEnabled(false);
    PlServer->setColor(vcl::clBtnFace());
    PlServer->setCaption(QString());
    LeaveXmpp();
    model_->clearReadings();
}

void TForm1::PortCOMClick() {
    dialogs_.editSerialSettings(Serial.settings());
    StoreSerialSettings(ConfigPortPath(), Serial.settings());
    ShowPortName();
}
