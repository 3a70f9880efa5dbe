// Main window: the remote (XMPP) roles.
#include "Unit1.h"

void TForm1::XMPPModeClick() {
    // The client role is not available in this build: keep the mode flag off.
    XMPPMode->setChecked(false);
}

void TForm1::LeaveXmpp() {
    program_.engine.Leave();
}
