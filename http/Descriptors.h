// The process's descriptor limit and the server's caps: the soft limit is
// raised toward the hard one, and caps that would not fit in what the
// system allows are lowered to fit.
#pragma once

#include "HttpServer.h"

namespace http {

// Raises the soft RLIMIT_NOFILE toward the hard limit, to `wanted` at
// most; the soft limit it has afterwards.
long RaiseDescriptorLimit(long wanted);

// `limits` with its connections fitted in `descriptors` beside `others`
// that the rest of the process may hold: the cap on connections lowered
// to the room left, the streams keeping the reserve for plain requests
// (at least half of the connections stay open to streams).
Limits FitToDescriptors(Limits limits, long descriptors, long others);

}  // namespace http
