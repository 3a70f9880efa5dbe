// The data maps of the six pages, without any widget: what each word of a
// state payload stands for. The station link decodes with them, the
// history names its samples by them, and the window's pages pair them with
// their gauges.
#pragma once

#include <array>

#include "DataMap.h"

// One page's data map, read from its data-map file.
struct PageMap {
    DataMap entries;
};

// Index = page number.
using PageMaps = std::array<PageMap, 6>;
