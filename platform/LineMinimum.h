// The minimum read count (VMIN) of a serial line's descriptor, changed with
// a single ioctl each time: the C library's tcsetattr reads the settings
// back after every change, which a poll that raises and lowers the count
// would pay twice.
#pragma once

#include <array>
#include <cstdint>

class LineMinimum {
  public:
    // Takes the line's settings as they are; false when `fd` is no terminal
    // or the line has a read timer (VTIME), with which no minimum counts.
    bool attach(int fd);
    void detach() { fd_ = -1; }
    bool attached() const { return fd_ >= 0; }
    // Sets the minimum count; 0 puts back the line's own. False when the
    // device refused.
    bool set(int count);

  private:
    int fd_ = -1;
    std::uint8_t own_ = 0;
    alignas(8) std::array<std::uint8_t, 64> settings_{};  // the kernel's termios
};
