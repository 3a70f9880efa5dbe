// The program-wide objects: made before the windows, they live until the
// end of the process and are handed to the windows that use them.
#pragma once

#include <memory>
#include <string>

#include "Clock.h"
#include "Monitor.h"
#include "XmppSession.h"

struct ProgramObjects {
    SystemClock clock;
    Monitors monitors;         // the six page models
    std::string channelLabel;  // radio channel text, "" at start
    // The one XMPP session (engine and socket). A test sets one over a
    // socket double before the main window is made; otherwise the main
    // window makes it over a real socket, once the application exists.
    std::unique_ptr<XmppSession> session;

    XmppSession& Session() {
        if (!session) session = std::make_unique<XmppSession>(clock);
        return *session;
    }
};
