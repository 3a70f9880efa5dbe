// The MQTT feed of a running copy: the publisher over a real broker
// connection, fed from the station service's link model. Made only when
// section Mqtt has Enabled=1. It starts once the copy holds the serial
// link (a client copy publishes nothing) and follows the page model, the
// readings and the link state the link model gives every feed.
#pragma once

#include <QObject>
#include <memory>

#include "MosquittoTransport.h"
#include "MqttPublisher.h"
#include "Timers.h"

class IniFile;
class StationService;

namespace mqtt {

class MqttFeed : public QObject {
    Q_OBJECT
  public:
    // The feed under the settings in `ini`; none when it is not enabled.
    // `hostName` names the station ("" for the machine's own); `pageUrl` is
    // the web page's address for Home Assistant ("" for none).
    static std::unique_ptr<MqttFeed> Make(StationService& service, const IniFile& ini,
                                          const std::string& hostName = {},
                                          const std::string& pageUrl = {});
    ~MqttFeed() override;

    MqttPublisher& publisher() { return *publisher_; }
    // The program ends: "offline" goes out and the connection closes; the
    // service's later changes are not followed.
    void stop();

  private:
    MqttFeed(StationService& service, const MqttSettings& settings, const std::string& hostName,
             std::string password);
    void follow();
    void modeChanged();
    void takePages();

    StationService& service_;
    QtTimers timers_;
    MosquittoTransport transport_;
    std::unique_ptr<MqttPublisher> publisher_;
    bool started_ = false;
};

}  // namespace mqtt
