// Objects that live from program start to its end, created before any
// window and handed to the windows that use them.
#pragma once

#include <string>

#include "Monitor.h"

struct ProgramObjects {
    Monitors monitors;         // the six page models
    std::string channelLabel;  // radio channel text, "" at start
};
