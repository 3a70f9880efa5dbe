/*
 * Asks the kernel for more file descriptors and shrinks connection caps to a given count of them;
 * the two functions share no state.
 */
#include "Descriptors.h"

#include <sys/resource.h>

#include <algorithm>

namespace http {

long RaiseDescriptorLimit(long wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t target = limit.rlim_max == RLIM_INFINITY
                              ? static_cast<rlim_t>(wanted)
                              : std::min(limit.rlim_max, static_cast<rlim_t>(wanted));
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        rlimit raised = limit;
        raised.rlim_cur = target;
        // The result changes only if the kernel agrees; a refused raise reports the old soft
        // limit.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return wanted;
    return static_cast<long>(std::max<rlim_t>(limit.rlim_cur, 0));
}

Limits FitToDescriptors(Limits limits, long descriptors, long others) {
    const long room = std::max(1L, descriptors - others);
    if (room >= limits.maxConnections) return limits;
    const int reserve = std::max(0, limits.maxConnections - limits.maxStreams);
    limits.maxConnections = static_cast<int>(room);
    // From 256 connections and 200 streams the reserve is 56; with room for 100, max(44, 50)
    // leaves 50 streams.
    limits.maxStreams = std::max(limits.maxConnections - reserve, limits.maxConnections / 2);
    return limits;
}

}  // namespace http
