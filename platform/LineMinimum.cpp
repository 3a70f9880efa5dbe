#include "LineMinimum.h"

// The kernel's own termios and ioctls, not the C library's (which differ in
// layout): this file includes no <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>

namespace {

static_assert(sizeof(struct termios) <= 64, "room for the kernel's termios");

}  // namespace

bool LineMinimum::attach(int fd) {
    fd_ = -1;
    struct termios t {};
    if (fd < 0 || ::ioctl(fd, TCGETS, &t) != 0 || t.c_cc[VTIME] != 0) return false;
    std::memcpy(settings_.data(), &t, sizeof t);
    own_ = t.c_cc[VMIN];
    fd_ = fd;
    return true;
}

bool LineMinimum::set(int count) {
    if (fd_ < 0) return false;
    struct termios t {};
    std::memcpy(&t, settings_.data(), sizeof t);
    t.c_cc[VMIN] = count > 0 ? static_cast<cc_t>(count) : own_;
    if (::ioctl(fd_, TCSETS, &t) != 0) return false;
    std::memcpy(settings_.data(), &t, sizeof t);
    return true;
}
