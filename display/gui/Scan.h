// The window's tab pages: one per page of the page model.
#pragma once

#include "Dialogs.h"
#include "Monitor.h"
#include "PageModel.h"
#include "Pages.h"

class QTabWidget;

// Builds a page of `pageControl` for each page of `model`, in its order,
// and shows the page control when there is one. The page control is
// expected empty (and `monitors` too).
void BuildPages(QTabWidget* pageControl, const PageModel& model, Monitors& monitors,
                Dialogs& dialogs, const ChartClick& onChart);

// Adds one more page after them, captioned `caption`, in the free page slot
// `pageIndex` of `monitors`, with the gauges of `entries` (no chart
// buttons where they name no charts).
void BuildExtraPage(QTabWidget* pageControl, const std::string& caption, const DataMap& entries,
                    Monitors& monitors, unsigned pageIndex);
