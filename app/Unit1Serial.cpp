// Main window: the serial port's menu items and the port dialog; the
// opening, closing and reopening are the service's.
#include "Unit1.h"

void TForm1::SerialModeClick() {
    service_->openSerial();
    ShowMode();  // the action ticked or unticked itself
}

void TForm1::PortCOMClick() {
    dialogs_.editSerialSettings(Serial.settings());
    service_->storePortSettings();
}
