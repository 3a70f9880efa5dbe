// Main window: the polling cycle.
#include "Unit1.h"

void TForm1::Timer1Timer() {}
