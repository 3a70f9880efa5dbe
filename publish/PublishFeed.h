// The PubSub feed of a running copy with the serial link: an XMPP
// connection of its own (resource "Stacja/<host>", no server presence, no
// commands answered) that the publisher fills from the station service's
// readings, signed in again after every loss. Made only when section
// Publish has Enabled=1 and usable settings; a client copy publishes
// nothing.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "Clock.h"
#include "PublishSettings.h"
#include "Publisher.h"
#include "Reconnect.h"
#include "ServiceFeed.h"
#include "Timers.h"
#include "WebFormat.h"

class IniFile;
class StationService;

namespace publish {

class PublishFeed : public QObject {
    Q_OBJECT
  public:
    // None when the section does not enable it, or (one journal line) when
    // its settings or the account's stored password cannot be used.
    static std::unique_ptr<PublishFeed> Make(StationService& service, const IniFile& ini,
                                             const std::string& hostName = {});
    ~PublishFeed() override;

    Publisher& publisher() { return *publisher_; }
    XmppSession& session() { return session_; }
    void stop();

  private:
    PublishFeed(StationService& service, const PublishSettings& settings, XmppAccount account,
                std::vector<std::string> allowed);
    void modeChanged();
    // Signs out and stops the day item's timer, when started.
    void leave();
    void takeReadings();
    void takeDay();

    StationService& service_;
    SystemClock clock_;
    QtTimers timers_;
    XmppSession session_;
    XmppReconnect reconnect_;
    std::unique_ptr<Publisher> publisher_;
    web::ServiceFeed feed_;
    web::IsoClock iso_;
    XmppAccount account_;
    QTimer day_;            // the day item's period
    std::string lastBody_;  // the readings last handed over, without their time
    bool started_ = false;
};

}  // namespace publish
