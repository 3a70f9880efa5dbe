// Objects that live from program start to its end, created before any
// window and handed to the windows that use them.
#pragma once

#include <string>

#include "Clock.h"
#include "Monitor.h"
#include "XMPP.h"

struct ProgramObjects {
    SystemClock clock;
    XMPP engine{nullptr, clock};  // the one XMPP engine; its socket comes from the main window
    Monitors monitors;            // the six page models
    std::string channelLabel;     // radio channel text, "" at start
};
