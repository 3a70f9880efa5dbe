// Why a serial port did not open, from the operating system's side. The
// reason comes as an English text for the journal and a Polish one for the
// status strip, with the usual remedy (the group `dialout`).
#pragma once

#include <string>

enum class SerialOpenFailure {
    Missing,     // no such device
    Permission,  // the user may not open it
    Busy,        // another program holds it (exclusive or locked)
    Other,
};

struct SerialOpenReason {
    SerialOpenFailure kind = SerialOpenFailure::Other;
    std::string journalText;  // English
    std::string statusText;   // Polish
};

// The reason for `error`, the system's error number from opening `device`
// or from taking its lock (EWOULDBLOCK: another program holds it).
SerialOpenReason SerialOpenReasonOf(const std::string& device, int error);
