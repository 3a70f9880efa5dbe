// Main window: the tab pages built from the data-map files.
#include "Unit1.h"

void TForm1::ScanPages() {}
