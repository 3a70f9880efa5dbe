// Main window: the service's two timers. Each tick of Timer1 asks the
// model for a poll (a tick that falls inside an exchange is skipped
// there); each beat of Timer2 is the serving copy's.
#include "Unit1.h"

void TForm1::Timer1Timer() {
    model().tick();
}

void TForm1::Timer2Timer() {
    service_->serverBeat();
}
