// Helpers of the display tests: looking at gauges' widgets (and the
// temporary working directory of TempCwd.h).
#pragma once

#include <QPixmap>

#include "TempCwd.h"

class QLabel;

// True when two pictures have the same pixels (transparency included).
bool SamePicture(const QPixmap& a, const QPixmap& b);
// The picture a label shows; null when it shows none.
QPixmap PictureOf(const QLabel* label);
