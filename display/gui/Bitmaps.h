// Loading the program's bitmaps by resource name.
#pragma once

#include <QPixmap>

// The bitmap `name` ("CHART1H", "TREND_0", ...) with its white background
// made transparent; a null pixmap for a name the program does not carry.
QPixmap LoadBitmap(const QString& name);
