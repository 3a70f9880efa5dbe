// The polling tick, apart from the window that paints its outcome.
#include "Polling.h"

#include <exception>

#include "Decode.h"
#include "Gauges.h"

namespace station {

// Makes one query and acts on its length: a positive count is decoded, anything else is a miss.
// The caller's counter carries the run of misses from tick to tick.
PollOutcome PollStation(ComPort& port, Host& host, Monitors& monitors, unsigned& missedReplies,
                        ReplyBuffer& payload) {
    int n = 0;
    try {
        n = QueryStation(port, host, "at+state?", payload);
    } catch (const std::exception&) {
        // An exception ends the cycle at once, without using up the allowed misses, and leaves the
        // counter as it was.
        host.stopPolling();
        ClearAllGauges(monitors);
        return PollOutcome::Fault;
    }
    if (n > 0) {
        missedReplies = 0;
        std::uint8_t position = 0;  // each page goes on where the one before stopped
        const bool xmpp = host.xmppMode();
        for (Monitor& monitor : monitors)
            DecodeState(monitor, payload.data(), static_cast<unsigned>(n), position, xmpp);
        return PollOutcome::Reply;
    }
    // Starting from 0, three misses raise the counter to 3 and keep the gauges; the fourth finds
    // it at the limit and clears them.
    if (missedReplies < kMissedRepliesKept) {
        ++missedReplies;
        return PollOutcome::Missed;
    }
    ClearAllGauges(monitors);
    return PollOutcome::Cleared;
}

std::string CommunicationFaultText(bool serialMode, const std::string& portName) {
    if (serialMode) return "Wystąpił błąd komunikacji z urządzeniem na porcie " + portName;
    return "Wystąpił błąd zdalnej komunikacji XMPP";
}

}  // namespace station
