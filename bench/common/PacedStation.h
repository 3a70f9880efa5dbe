// A station inside the benchmark's own process, on a pseudo-terminal, for
// the benchmarks that time an exchange from the station's side: every
// "at+state?" is answered with a state packet of five words, written a
// character at a time at the line's baud rate once the command's own nine
// characters' time has passed since it was read, as a station at that
// speed would.
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "BenchSupport.h"

namespace bench {

class PacedStation {
  public:
    using Words = std::array<int, 5>;

    // `words()` gives each answer's words; `answered(read)` is told once its
    // last byte is written, `read` being when its command was read.
    PacedStation(int baud, std::function<Words()> words,
                 std::function<void(SteadyClock::time_point read)> answered)
        : baud_(baud), words_(std::move(words)), answered_(std::move(answered)) {}

    bool open() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return false;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        path_ = name;
        return true;
    }
    const std::string& path() const { return path_; }

    // Answers until `stop`; on a thread of its own.
    void run(std::atomic<bool>& stop) {
        std::string input;
        while (!stop) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const auto read = SteadyClock::now();
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            input.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t at; (at = input.find("at+state?")) != std::string::npos;) {
                input.erase(0, at + 9);
                answer(read);
            }
            if (input.size() > 64) input.erase(0, input.size() - 16);
        }
    }

  private:
    void answer(SteadyClock::time_point read) {
        const Words words = words_();
        std::uint8_t packet[12];
        packet[0] = 10;
        std::uint8_t sum = 0;
        for (int i = 0; i < 5; ++i) {
            packet[1 + 2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
            packet[2 + 2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        }
        for (int i = 1; i <= 10; ++i) sum ^= packet[i];
        packet[11] = sum;
        const auto character = std::chrono::nanoseconds(10'000'000'000LL / baud_);
        auto due = read + 9 * character;  // the command's own time on the line
        for (const std::uint8_t byte : packet) {
            std::this_thread::sleep_until(due);
            if (::write(master_, &byte, 1) != 1) return;
            due += character;
        }
        answered_(read);
    }

    int baud_;
    std::function<Words()> words_;
    std::function<void(SteadyClock::time_point)> answered_;
    int master_ = -1, slave_ = -1;
    std::string path_;
};

}  // namespace bench
