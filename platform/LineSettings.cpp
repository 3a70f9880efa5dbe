/*
 * Translates textual serial settings into the kernel's termios2 flags and puts them on a
 * descriptor. ApplyLineSettings reads the current settings, clears and sets the bits it governs,
 * and writes the whole structure back in one call. CharacterBits works out the frame length from
 * the same helpers, so both must agree on how a setting is read.
 */
#include "LineSettings.h"

// The kernel's termios, not the C library's (which differ in layout and
// cannot carry an arbitrary rate): this file includes no <termios.h>.
#include <asm/termbits.h>
#include <strings.h>
#include <sys/ioctl.h>

#include <cstdlib>

namespace {

// Text that is not 5, 6 or 7, an empty one included, means 8 data bits.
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

// "1.5" sets the same flag as "2" and is counted as two bits by CharacterBits.
bool TwoStopBits(const SerialSettings& s) {
    return s.stopBits == "2" || s.stopBits == "1.5";
}

// These names must match the parity chain in ApplyLineSettings, or CharacterBits would count a
// different frame from the one set.
bool HasParity(const SerialSettings& s) {
    for (const char* p : {"Odd", "Even", "Mark", "Space"})
        if (strcasecmp(s.parity.c_str(), p) == 0) return true;
    return false;
}

// The line's rate code: a standard rate by its own code, which every
// driver knows; any other by number (BOTHER).
tcflag_t RateCode(int bps) {
    struct Rate {
        int bps;
        tcflag_t code;
    };
    static constexpr Rate kRates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Rate& r : kRates)
        if (r.bps == bps) return r.code;
    // For example 250000 is not in the table, so its number travels in c_ospeed instead.
    return BOTHER;
}

}  // namespace

bool ApplyLineSettings(int fd, const SerialSettings& s) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    // IXON and IXOFF are not cleared here, because "Custom" flow control has to find them as the
    // line had them.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        INPCK | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD);
    t.c_cflag |= CLOCAL | CREAD | CharacterSize(s.dataBits);
    if (TwoStopBits(s)) t.c_cflag |= CSTOPB;
    const char* parity = s.parity.c_str();
    if (strcasecmp(parity, "Odd") == 0)
        t.c_cflag |= PARENB | PARODD;
    else if (strcasecmp(parity, "Even") == 0)
        t.c_cflag |= PARENB;
    else if (strcasecmp(parity, "Mark") == 0)
        t.c_cflag |= PARENB | PARODD | CMSPAR;
    else if (strcasecmp(parity, "Space") == 0)
        t.c_cflag |= PARENB | CMSPAR;
    // Input parity checking was cleared above and returns only when a parity is in use.
    if (t.c_cflag & PARENB) t.c_iflag |= INPCK;
    const char* flow = s.flowControl.c_str();
    // Any other name first clears both kinds of flow control, so an unknown one means none.
    if (strcasecmp(flow, "Custom") != 0) {
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        if (strcasecmp(flow, "Hardware") == 0) t.c_cflag |= CRTSCTS;
        if (strcasecmp(flow, "Software") == 0) t.c_iflag |= IXON | IXOFF;
    }
    // A zero input rate code tells the kernel to use the output rate.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD << IBSHIFT);  // input at the output's rate
    t.c_cflag |= RateCode(s.bitsPerSecond());
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(s.bitsPerSecond());
    // A read waits for one byte with no timer; LineMinimum::attach refuses a line whose VTIME is
    // not zero.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

int CharacterBits(const SerialSettings& s) {
    int data = 8;
    switch (CharacterSize(s.dataBits)) {
        case CS5:
            data = 5;
            break;
        case CS6:
            data = 6;
            break;
        case CS7:
            data = 7;
            break;
        default:
            break;
    }
    // 8 data bits, no parity and one stop bit give 1 + 8 + 0 + 1 = 10; 8 bits with even parity and
    // two stop bits give 12.
    return 1 + data + (HasParity(s) ? 1 : 0) + (TwoStopBits(s) ? 2 : 1);
}

bool FlushLine(int fd, bool input, bool output) {
    if (!input && !output) return true;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::ioctl(fd, TCFLSH, which) == 0;
}
