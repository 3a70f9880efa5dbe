// The station link as the feeds (the web page, MQTT) name it to the outside.
#pragma once

namespace station {

enum class FeedLink {
    Ok,        // the station answers
    NoAnswer,  // the last queries got no answer
    Fault,     // the port failed
    Closed,    // no link
};

// "ok", "no-answer", "fault", "closed".
const char* FeedLinkName(FeedLink link);

}  // namespace station
