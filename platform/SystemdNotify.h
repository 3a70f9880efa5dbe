// The service manager's notification socket (sd_notify(3)): READY=1,
// STATUS=..., WATCHDOG=1 as datagrams to $NOTIFY_SOCKET. Without that
// variable (not started by systemd with Type=notify) every call does nothing.
#pragma once

#include <cstdint>
#include <string>

namespace systemd {

// Sends `state` (lines "KEY=value"); false when there is no socket or the
// datagram did not go out.
bool Notify(const std::string& state);

// The watchdog's period from $WATCHDOG_USEC (for this process, by
// $WATCHDOG_PID when set) in milliseconds; 0 when no watchdog is asked for.
std::int64_t WatchdogMs();

}  // namespace systemd
