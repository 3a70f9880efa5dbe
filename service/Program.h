// The program-wide objects: made before the station service, they live
// until the end of the process and are handed to the service (and through
// it to the windows).
#pragma once

#include <memory>
#include <string>

#include "Clock.h"
#include "XmppSession.h"

struct ProgramObjects {
    SystemClock clock;
    std::string channelLabel;  // radio channel text, "" at start
    // The one XMPP session (engine and socket). A test sets one over a
    // socket double before the service is made; otherwise the service makes
    // it over a real socket, once the application exists.
    std::unique_ptr<XmppSession> session;

    XmppSession& Session() {
        if (!session) session = std::make_unique<XmppSession>(clock);
        return *session;
    }
};
