/*
 * Maps each link state to its fixed outside word; a value outside the enum also reads "closed".
 */
#include "FeedLink.h"

namespace station {

const char* FeedLinkName(FeedLink link) {
    switch (link) {
        case FeedLink::Ok:
            return "ok";
        case FeedLink::NoAnswer:
            return "no-answer";
        case FeedLink::Fault:
            return "fault";
        case FeedLink::Closed:
            break;
    }
    return "closed";
}

}  // namespace station
