// Main window: the polling cycle. The tick itself is station::PollStation;
// this handler paints what came of it.
#include "Polling.h"
#include "Unit1.h"

void TForm1::Timer1Timer() {
    switch (station::PollStation(Serial, *linkHost_, program_.monitors, missedReplies_, payload_)) {
        case station::PollOutcome::Reply:
            if (XMPPMode->isChecked()) {
                // The receiving light changes colour with every answer.
                rxBlink_ = !rxBlink_;
                PlServer->setCaption(QStringLiteral("Odbiór danych..."));
                PlServer->setColor(rxBlink_ ? vcl::clLime : vcl::clBtnFace());
            }
            break;
        case station::PollOutcome::Missed:
            break;
        case station::PollOutcome::Cleared:
            if (XMPPMode->isChecked()) {
                PlServer->setColor(vcl::clBtnFace());
                PlServer->setCaption(QString());
            }
            break;
        case station::PollOutcome::Fault: {
            const bool serial = SerialMode->isChecked();
            if (serial) {
                ShowLinkState(PlCon, LinkState::Error);
            } else if (XMPPMode->isChecked()) {
                PlServer->setColor(vcl::clBtnFace());
                PlServer->setCaption(QString());
            }
            dialogs_.warning("Błąd komunikacji",
                             station::CommunicationFaultText(serial, Serial.port()));
            break;
        }
    }
}
