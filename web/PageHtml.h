// The page at "/": the current values already in the HTML, so the first
// paint shows them without the script; the style and the script come from
// the program's resources, nothing from elsewhere.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "StationFeed.h"
#include "StationHistory.h"
#include "WebFormat.h"

namespace web {

struct PageState {
    std::vector<PageInfo> pages;
    Readings readings{};
    // Cards after the pages', in the place /api/current gives them.
    DerivedPage derived;
    LinkStatus link = LinkStatus::Closed;
    std::int64_t now = 0;
    // Today's lowest and highest sample by kind; a kind missing here has
    // no history today.
    std::map<std::string, HistoryExtremes> today;
    // The active alarms, one line each ("Mróz: temperatura -2,4 °C od
    // 03:12"): a banner above the pages while there are any.
    std::vector<std::string> alarms;
};

// The kinds of the pages in their first order, each with the entry that
// names it first.
std::vector<const EntryInfo*> KindsOf(const std::vector<PageInfo>& pages);

// The text of the link state shown on the page.
const char* LinkText(LinkStatus link);

// The whole page.
std::string RenderPage(const PageState& state, IsoClock& clock);

}  // namespace web
