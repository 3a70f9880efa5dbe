#include "Feeds.h"

#include <QSysInfo>
#include <exception>
#include <string>

#include "IniFile.h"
#include "Journal.h"
#include "PublishFeed.h"
#include "ServiceFeed.h"
#include "WebSettings.h"

Feeds::Feeds(StationService& service, const Options&) : service_(service) {
    const IniFile config(kConfigFile);
    const web::WebSettings settings = web::ReadWebSettings(config);
    if (settings.enabled) web_ = std::make_unique<web::WebFeed>(service_, settings);
    // Home Assistant links the device to the page where others can open it.
    mqtt_ = mqtt::MqttFeed::Make(
        service, config, {}, web::OutsideUrl(settings, QSysInfo::machineHostName().toStdString()));
    publish_ = publish::PublishFeed::Make(service, config);
}

Feeds::~Feeds() = default;

void Feeds::stop() {
    try {
        if (mqtt_) mqtt_->stop();
        if (publish_) publish_->stop();
    } catch (const std::exception& e) {
        journal::log(
            journal::Level::Error,
            std::string("zatrzymanie: pożegnanie z brokerem MQTT nie powiodło się: ") + e.what());
    }
}
