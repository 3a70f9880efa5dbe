// One tick of the polling cycle: ask for the state, hand the payload to the
// six pages, count the misses and empty the gauges after too many.
#pragma once

#include <string>

#include "Exchange.h"
#include "Monitor.h"

namespace station {

// Failed queries in a row that still leave the values on screen.
inline constexpr unsigned kMissedRepliesKept = 3;

enum class PollOutcome {
    Reply,    // a payload came and was decoded on all six pages
    Missed,   // no usable answer, counted; the values stay
    Cleared,  // no usable answer again: every gauge was emptied
    Fault,    // the port raised an error: polling stopped, gauges emptied
};

// `missedReplies` and `payload` belong to the caller and live across ticks.
PollOutcome PollStation(ComPort& port, Host& host, Monitors& monitors, unsigned& missedReplies,
                        ReplyBuffer& payload);

// Text of the "Błąd komunikacji" box after a fault, by the mode in force.
std::string CommunicationFaultText(bool serialMode, const std::string& portName);

}  // namespace station
