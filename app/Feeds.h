// The service's observers that are neither windows nor part of the
// service: the feeds (a web page, an MQTT publisher ...). Made in main()
// right after the service, for the window and for --headless alike, and
// gone before it. A feed reads the service's models and calls the
// service; it needs no window, and no widget may be made here.
//
// A new feed plugs in with four parts, all from the service:
// - what to show: service.pageModel() (maps, captions, units; changed());
// - the link: service.model().feedLink() and feedLinkChanged(), the
//   readings and readingsChanged();
// - the text of a value: ValueText()/ValueNumber() with the entry's
//   DecimalsOf(divisor) (display/ValueText.h);
// - fresh readings while the copy serves and does not poll:
//   service.readingDemand().wantReadingWithin(), which the line's gatekeeper
//   joins to the next state exchange.
#pragma once

#include <memory>

#include "MqttFeed.h"
#include "Options.h"
#include "StationService.h"
#include "UploadFeed.h"

namespace web {
class WebFeed;
}
namespace alarms {
class AlarmFeed;
}

class RecordWatch;
namespace publish {
class PublishFeed;
}

class Feeds {
  public:
    Feeds(StationService& service, const Options& options);
    ~Feeds();
    Feeds(const Feeds&) = delete;
    Feeds& operator=(const Feeds&) = delete;

    // The program ends: the MQTT feed says "offline" and closes while the
    // event loop still runs; a failure is a journal line.
    void stop();

    // The web page, when section Web does not turn it off.
    web::WebFeed* web() { return web_.get(); }
    // The MQTT publisher, when section Mqtt enables it.
    mqtt::MqttPublisher* mqtt() { return mqtt_ ? &mqtt_->publisher() : nullptr; }
    // The uploads to the weather networks, when a section Upload.* enables one.
    upload::UploadFeed* uploads() { return uploads_.get(); }
    // The alarms (Alarmy.ini and section Alarms), in every copy.
    alarms::AlarmFeed& alarms() { return *alarms_; }

  private:
    // Each feed is a member here (a std::unique_ptr, made in the
    // constructor from the options and the settings, or left empty when it
    // is switched off).
    StationService& service_;
    // The web page of a copy with the serial link (section Web).
    std::unique_ptr<web::WebFeed> web_;
    // The MQTT feed (section Mqtt).
    std::unique_ptr<mqtt::MqttFeed> mqtt_;
    // The uploads to the weather networks (sections Upload.*).
    std::unique_ptr<upload::UploadFeed> uploads_;
    // The record-broken alarm's source (before the alarms, which use it).
    std::unique_ptr<RecordWatch> records_;
    // The alarms.
    std::unique_ptr<alarms::AlarmFeed> alarms_;
    // The PubSub feed (section Publish).
    std::unique_ptr<publish::PublishFeed> publish_;
};
