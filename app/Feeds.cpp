#include "Feeds.h"

#include <exception>
#include <string>

#include "IniFile.h"
#include "Journal.h"
#include "ServiceFeed.h"
#include "WebSettings.h"

Feeds::Feeds(StationService& service, const Options&)
    : service_(service), mqtt_(mqtt::MqttFeed::Make(service, IniFile(kConfigFile))) {
    const web::WebSettings settings = web::ReadWebSettings(IniFile(kConfigFile));
    if (settings.enabled) web_ = std::make_unique<web::WebFeed>(service_, settings);
}

Feeds::~Feeds() = default;

void Feeds::stop() {
    try {
        if (mqtt_) mqtt_->stop();
    } catch (const std::exception& e) {
        journal::log(
            journal::Level::Error,
            std::string("zatrzymanie: pożegnanie z brokerem MQTT nie powiodło się: ") + e.what());
    }
}
