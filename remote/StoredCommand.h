// Commands the XMPP server kept while this copy was signed out and hands
// over at its next sign-in, marked by a delay stamp (urn:xmpp:delay, or the
// older jabber:x:delay). One older than kStoredCommandMaxAge is not run: the
// sender asked long ago, and a relay or a channel change then is not wanted
// now. The age is judged by this PC's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Clock.h"

namespace remote {

// A stored command at most this old (seconds) is still run.
inline constexpr std::int64_t kStoredCommandMaxAge = 10;

// Seconds since the epoch of a delay stamp: an XMPP date-time
// ("2026-05-04T12:00:00Z", fractions of a second and a "+02:00" offset
// allowed) or the legacy form "20260504T12:00:00" (UTC); nullopt when it is
// neither.
std::optional<std::int64_t> ParseDelayStamp(std::string_view stamp);

// Whether a command with delay stamp `stamp` is too old to run. A stamp
// from the future counts as now; one that cannot be read is too old, since
// how long the server kept the command is then unknown.
bool StoredTooLong(std::string_view stamp, const Clock& clock);

}  // namespace remote
