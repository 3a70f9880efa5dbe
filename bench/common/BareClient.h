// The floor of a poll: a bare client of the station made of plain POSIX
// calls, as little as the exchange needs, on its own pseudo-terminal. It
// runs in a child process so that its CPU time is its own. Two ways:
// - Wake::EveryByte: purge, write the command, poll, read until the packet
//   is whole (it wakes for about every byte at 9600 baud);
// - Wake::Once: purge, write the command, sleep through the wire time of the
//   command and the reply, and read the packet in one call (a second wait
//   only when it came late).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace bench {

enum class Wake { EveryByte, Once };

struct BareRun {
    int polls = 0;     // exchanges that brought a whole packet
    double cpuMs = 0;  // the child's user + system time
    bool ran = false;
};

namespace detail {

inline speed_t SpeedOf(int baud) {
    switch (baud) {
        case 115200:
            return B115200;
        case 57600:
            return B57600;
        case 19200:
            return B19200;
        default:
            return B9600;
    }
}

inline std::int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// One exchange: true when n + 2 bytes came within `waitMs` of the write.
inline bool Exchange(int fd, int waitMs) {
    static const char kCommand[] = "at+state?";
    tcflush(fd, TCIOFLUSH);
    if (write(fd, kCommand, sizeof kCommand - 1) != static_cast<ssize_t>(sizeof kCommand - 1))
        return false;
    std::uint8_t reply[32];
    int count = 0;
    const std::int64_t deadline = MonotonicNs() + std::int64_t{waitMs} * 1'000'000;
    while (count < 1 || count < reply[0] + 2) {
        const std::int64_t left = (deadline - MonotonicNs()) / 1'000'000;
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(fd, reply + count, sizeof reply - static_cast<std::size_t>(count));
        if (n <= 0) return false;
        count += static_cast<int>(n);
        if (count >= static_cast<int>(sizeof reply)) break;
    }
    return true;
}

// The reply's wire time: `bytes` at `baud`, 10 bits a byte.
inline std::int64_t WireNs(int bytes, int baud) {
    return std::int64_t{bytes} * 10 * 1'000'000'000 / baud;
}

// One exchange that sleeps through the wire time of the command and the
// `replyBytes` of the packet (learnt from the first exchange) and then reads
// it in one call.
inline bool ExchangeOnce(int fd, int baud, int replyBytes, int waitMs) {
    static const char kCommand[] = "at+state?";
    tcflush(fd, TCIOFLUSH);
    if (write(fd, kCommand, sizeof kCommand - 1) != static_cast<ssize_t>(sizeof kCommand - 1))
        return false;
    // A little more than the bytes' own time: the simulator answers once
    // the whole command is in.
    const std::int64_t sleep =
        WireNs(static_cast<int>(sizeof kCommand - 1) + replyBytes, baud) + 2'000'000;
    const timespec pause{static_cast<time_t>(sleep / 1'000'000'000),
                         static_cast<long>(sleep % 1'000'000'000)};
    nanosleep(&pause, nullptr);
    std::uint8_t reply[64];
    int count = 0;
    const std::int64_t deadline = MonotonicNs() + std::int64_t{waitMs} * 1'000'000;
    while (count < replyBytes) {
        const ssize_t n = read(fd, reply + count, sizeof reply - static_cast<std::size_t>(count));
        if (n > 0) {
            count += static_cast<int>(n);
            continue;
        }
        const std::int64_t left = (deadline - MonotonicNs()) / 1'000'000;
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

// The packet's length: one exchange read byte by byte; 0 when none came.
inline int ReplyBytes(int fd) {
    static const char kCommand[] = "at+state?";
    tcflush(fd, TCIOFLUSH);
    if (write(fd, kCommand, sizeof kCommand - 1) != static_cast<ssize_t>(sizeof kCommand - 1))
        return 0;
    std::uint8_t reply[64];
    int count = 0;
    const std::int64_t deadline = MonotonicNs() + 2'000'000'000;
    while (count < 1 || count < reply[0] + 2) {
        const std::int64_t left = (deadline - MonotonicNs()) / 1'000'000;
        if (left <= 0 || count >= static_cast<int>(sizeof reply)) return 0;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(fd, reply + count, sizeof reply - static_cast<std::size_t>(count));
        if (n <= 0) return 0;
        count += static_cast<int>(n);
    }
    return reply[0] + 2;
}

}  // namespace detail

// Polls the station on `device` every `intervalMs` for `seconds` in a child
// process started by start(); finish() waits for it and gives its figures.
class BareClient {
  public:
    BareClient() = default;
    ~BareClient() {
        if (child_ > 0) finish();
    }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool start(const std::string& device, int baud, int seconds, int intervalMs,
               Wake wake = Wake::EveryByte) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        child_ = fork();
        if (child_ < 0) return false;
        if (child_ == 0) {
            close(fds[0]);
            const int polls = Run(device, baud, seconds, intervalMs, wake);
            const ssize_t w = write(fds[1], &polls, sizeof polls);
            _exit(w == sizeof polls && polls >= 0 ? 0 : 1);
        }
        close(fds[1]);
        pipe_ = fds[0];
        return true;
    }

    BareRun finish() {
        BareRun run;
        if (child_ <= 0) return run;
        int polls = -1;
        const bool got = read(pipe_, &polls, sizeof polls) == sizeof polls;
        close(pipe_);
        int status = 0;
        rusage usage{};
        const bool waited = wait4(child_, &status, 0, &usage) == child_;
        child_ = -1;
        run.ran = waited && got && polls >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.polls = polls;
        run.cpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
                    1000.0;
        return run;
    }

  private:
    static int Run(const std::string& device, int baud, int seconds, int intervalMs, Wake wake) {
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (fd < 0 || tcgetattr(fd, &t) != 0) return -1;
        cfmakeraw(&t);
        cfsetspeed(&t, detail::SpeedOf(baud));
        tcsetattr(fd, TCSANOW, &t);
        const int replyBytes = wake == Wake::Once ? detail::ReplyBytes(fd) : 0;
        if (wake == Wake::Once && replyBytes == 0) return -1;
        int polls = 0;
        const std::int64_t start = detail::MonotonicNs();
        const std::int64_t interval = std::int64_t{intervalMs} * 1'000'000;
        const std::int64_t end = start + std::int64_t{seconds} * 1'000'000'000;
        for (std::int64_t next = start; next < end; next += interval) {
            const timespec due{static_cast<time_t>(next / 1'000'000'000),
                               static_cast<long>(next % 1'000'000'000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            if (wake == Wake::Once ? detail::ExchangeOnce(fd, baud, replyBytes, 500)
                                   : detail::Exchange(fd, 500))
                ++polls;
        }
        close(fd);
        return polls;
    }

    pid_t child_ = -1;
    int pipe_ = -1;
};

}  // namespace bench
