// Emptying gauges.
#pragma once

#include "Monitor.h"

// Empties one gauge: grey panel, no texts, no picture, no chart buttons.
void ClearGauge(Gauge& gauge);
// Empties every existing gauge of every page.
void ClearAllGauges(const PageMaps& pages, Monitors& monitors);
