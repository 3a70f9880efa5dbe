// The service manager's notifications: the datagram on $NOTIFY_SOCKET and
// the watchdog period from the environment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "SystemdNotify.h"

namespace {

// Plays the service manager: sets the environment variables it would set and checks what Notify
// and WatchdogMs make of them. A null value removes the variable, so the tables can tell unset
// from empty. The environment belongs to the whole process, so each test unsets its variables at
// the end to keep them from later tests.
void SetOrUnset(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

}  // namespace

TEST(SystemdNotify, StateGoesAsOneDatagramToTheSocketNamed) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("notify")).toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the address was zeroed, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    SetOrUnset("NOTIFY_SOCKET", nullptr);
    EXPECT_FALSE(systemd::Notify("READY=1"));
    SetOrUnset("NOTIFY_SOCKET", path.c_str());
    EXPECT_TRUE(systemd::Notify("READY=1\nSTATUS=serial port open"));
    char buffer[256] = {};
    // A datagram sent on a local socket is queued by the time the send returns, so there is no
    // need to wait. If none came, recv gives -1 at once, and the length check below turns that
    // into an empty string.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              "READY=1\nSTATUS=serial port open");
    // Nothing is bound to this path, so sending fails and Notify has to return false.
    SetOrUnset("NOTIFY_SOCKET", (path + "-gone").c_str());
    EXPECT_FALSE(systemd::Notify("WATCHDOG=1"));
    SetOrUnset("NOTIFY_SOCKET", nullptr);
    ::close(fd);
}

TEST(SystemdNotify, WatchdogPeriodIsForThisProcessOnly) {
    const std::string self = std::to_string(::getpid());
    struct Case {
        const char* usec;
        const char* pid;
        long long ms;
    };
    // Microseconds become whole milliseconds with the rest dropped: 2500 gives 2. A missing
    // process id counts as meant for this process, another one's gives 0, and so does a period
    // that is zero, unset or no number.
    const Case cases[] = {
        {nullptr, nullptr, 0},
        {"60000000", nullptr, 60000},
        {"60000000", self.c_str(), 60000},
        {"60000000", "1", 0},
        {"0", nullptr, 0},
        {"abc", nullptr, 0},
        {"2500", nullptr, 2},
    };
    for (const auto& c : cases) {
        SetOrUnset("WATCHDOG_USEC", c.usec);
        SetOrUnset("WATCHDOG_PID", c.pid);
        EXPECT_EQ(systemd::WatchdogMs(), c.ms) << (c.usec ? c.usec : "-");
    }
    SetOrUnset("WATCHDOG_USEC", nullptr);
    SetOrUnset("WATCHDOG_PID", nullptr);
}
