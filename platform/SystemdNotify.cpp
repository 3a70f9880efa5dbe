/*
 * Talks to systemd through the environment it sets for a service. Notify opens a socket, sends one
 * datagram and closes it again, so no state is shared between calls. WatchdogMs only reads
 * variables.
 */
#include "SystemdNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace systemd {

bool Notify(const std::string& state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || !*path) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path, length);
    // "@name": the abstract namespace, where the name starts with a NUL.
    if (path[0] == '@') address.sun_path[0] = '\0';
    // Non-blocking, so a full receive queue makes the send fail instead of holding up the caller.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // The size covers only the name's own bytes. In the abstract namespace trailing zeros would
    // count as part of the name and address a different socket.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    ssize_t sent;
    do {
        sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), size);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == static_cast<ssize_t>(state.size());
}

std::int64_t WatchdogMs() {
    const char* usec = std::getenv("WATCHDOG_USEC");
    if (!usec || !*usec) return 0;
    if (const char* pid = std::getenv("WATCHDOG_PID"); pid && *pid) {
        char* end = nullptr;
        const long long p = std::strtoll(pid, &end, 10);
        // A watchdog meant for another process, such as the parent, does not count for this one.
        if (*end != '\0' || p != static_cast<long long>(::getpid())) return 0;
    }
    char* end = nullptr;
    const long long value = std::strtoll(usec, &end, 10);
    if (*end != '\0' || value <= 0) return 0;
    // 30000000 microseconds give 30000; anything under 1000 rounds down to 0, which reads as no
    // watchdog.
    return value / 1000;
}

}  // namespace systemd
