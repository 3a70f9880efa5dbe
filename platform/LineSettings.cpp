#include "LineSettings.h"

// The kernel's termios, not the C library's (which differ in layout and
// cannot carry an arbitrary rate): this file includes no <termios.h>.
#include <asm/termbits.h>
#include <strings.h>
#include <sys/ioctl.h>

#include <cstdlib>

namespace {

tcflag_t CharacterSize(const std::string& dataBits) {
    switch (std::atoi(dataBits.c_str())) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

}  // namespace

bool ApplyLineSettings(int fd, const SerialSettings& s) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        INPCK | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD);
    t.c_cflag |= CLOCAL | CREAD | CharacterSize(s.dataBits);
    if (s.stopBits == "2" || s.stopBits == "1.5") t.c_cflag |= CSTOPB;
    const char* parity = s.parity.c_str();
    if (strcasecmp(parity, "Odd") == 0)
        t.c_cflag |= PARENB | PARODD;
    else if (strcasecmp(parity, "Even") == 0)
        t.c_cflag |= PARENB;
    else if (strcasecmp(parity, "Mark") == 0)
        t.c_cflag |= PARENB | PARODD | CMSPAR;
    else if (strcasecmp(parity, "Space") == 0)
        t.c_cflag |= PARENB | CMSPAR;
    if (t.c_cflag & PARENB) t.c_iflag |= INPCK;
    const char* flow = s.flowControl.c_str();
    if (strcasecmp(flow, "Custom") != 0) {
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        if (strcasecmp(flow, "Hardware") == 0) t.c_cflag |= CRTSCTS;
        if (strcasecmp(flow, "Software") == 0) t.c_iflag |= IXON | IXOFF;
    }
    t.c_cflag |= BOTHER;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(s.bitsPerSecond());
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

bool FlushLine(int fd, bool input, bool output) {
    if (!input && !output) return true;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::ioctl(fd, TCFLSH, which) == 0;
}
