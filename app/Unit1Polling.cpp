// Main window: the polling cycle. Each tick of Timer1 asks the model for a
// poll; a tick that falls inside an exchange is skipped there.
#include "Unit1.h"

void TForm1::Timer1Timer() {
    model_->tick();
}
