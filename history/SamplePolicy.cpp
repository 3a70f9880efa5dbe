#include "SamplePolicy.h"

std::int64_t SamplePolicy::Minute(std::int64_t time) {
    // Floor division, so times before the epoch still fall in their minute.
    return time >= 0 ? time / 60 : -((-time + 59) / 60);
}

bool SamplePolicy::due(std::int64_t now) const {
    return !lastSample_ || Minute(now) != Minute(*lastSample_);
}

bool SamplePolicy::ownQueryDue(std::int64_t now) const {
    return due(now) && (!lastOwnQuery_ || Minute(now) != Minute(*lastOwnQuery_));
}
