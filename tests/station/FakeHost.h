// The window's side of the link for tests of single exchanges: mode flags
// to set, a polling timer that only counts, recorded message boxes.
#pragma once

#include "Exchange.h"
#include "FakeDialogs.h"

class FakeHost final : public station::Host {
  public:
    bool serialMode() const override { return serial; }
    bool xmppMode() const override { return xmpp; }
    void stopPolling() override { polling = false; }
    void startPolling() override { polling = true; }
    Dialogs& dialogs() override { return boxes; }

    bool serial = true;
    bool xmpp = false;
    bool polling = true;
    FakeDialogs boxes;
};
