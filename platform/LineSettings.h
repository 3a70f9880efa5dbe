// A serial line's settings put on its descriptor with the kernel's own
// terminal calls, any rate included (the C library's termios knows only
// its table of rates).
#pragma once

#include "SerialSettings.h"

// Raw bytes (no echo, no line editing, no translation), reads told from
// the first byte, and the rate, character frame and flow control of
// `settings` ("Custom" flow control leaves the line's own). False when the
// device refused them: a pseudo-terminal takes them, a line without modem
// lines may not, and still carries bytes.
bool ApplyLineSettings(int fd, const SerialSettings& settings);

// Bits one character takes on the line as ApplyLineSettings sets it:
// start bit, data bits, parity bit, stop bits.
int CharacterBits(const SerialSettings& settings);

// Throws away what waits in the line's input or output queue; false when
// the device refused.
bool FlushLine(int fd, bool input, bool output);
