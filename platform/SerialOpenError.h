// Why a serial port did not open, from the operating system's side: the
// port library's own text is often "No error" or names no cause. The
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

// Looks at `device` after the port library failed to open it; `libraryText`
// is that library's message, used when the system says nothing better. Opens
// the device for a moment (non-blocking, no controlling terminal) to learn
// the system's error.
SerialOpenReason ExplainSerialOpenFailure(const std::string& device,
                                          const std::string& libraryText);
