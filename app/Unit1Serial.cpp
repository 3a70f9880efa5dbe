// Main window: opening and closing the serial port and the port dialog.
#include <QComboBox>
#include <QTimer>

#include "Gauges.h"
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
        ShowLinkState(PlCon, LinkState::Error);
        dialogs_.warning(kPortErrorCaption, text);
    }
    SerialMode->setChecked(true);
}

void TForm1::SerialAfterOpen() {
    Connect->setEnabled(false);
    Disconnect->setEnabled(true);
    PortCOM->setEnabled(false);
    Timer1->setInterval(250);
    Timer1->start();
    CbSelChan->setEnabled(HC12->isChecked());
    HC12->setEnabled(false);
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
    Timer1->stop();
    Timer2->stop();
    CbSelChan->setEnabled(false);
    HC12->setEnabled(true);
    SerialMode->setChecked(false);
    XMPPMode->setChecked(false);
    ShowLinkState(PlCon, LinkState::Disconnected);
    PlServer->setEnabled(false);
    PlServer->setColor(vcl::clBtnFace());
    PlServer->setCaption(QString());
    LeaveXmpp();
    ClearAllGauges(program_.monitors);
}

void TForm1::PortCOMClick() {
    dialogs_.editSerialSettings(Serial.settings());
    StoreSerialSettings(ConfigPortPath(), Serial.settings());
    ShowPortName();
}
