// Decoding the station's state payload into the gauges of one page.
#pragma once

#include <cstdint>

#include "Monitor.h"

// Decodes the words of `payload` (n bytes) that belong to the page's
// entries, starting at `position` and advancing it past each word read.
// `xmppMode` is the client role's mode flag: only then do a shown value's
// trend picture and chart buttons become visible.
void DecodeState(Monitor& monitor, const std::uint8_t* payload, unsigned n,
                 std::uint8_t& position, bool xmppMode);
