#include "Feeds.h"

#include "IniFile.h"
#include "ServiceFeed.h"
#include "WebSettings.h"

Feeds::Feeds(StationService& service, const Options&)
    : service_(service), mqtt_(mqtt::MqttFeed::Make(service, IniFile(kConfigFile))) {
    const web::WebSettings settings = web::ReadWebSettings(IniFile(kConfigFile));
    if (settings.enabled) web_ = std::make_unique<web::WebFeed>(service_, settings);
}

Feeds::~Feeds() = default;
