#include "Feeds.h"

#include <QSysInfo>

#include "IniFile.h"
#include "ServiceFeed.h"
#include "WebSettings.h"

Feeds::Feeds(StationService& service, const Options& options)
    : service_(service), options_(options) {
    const IniFile config(kConfigFile);
    const web::WebSettings settings = web::ReadWebSettings(config);
    if (settings.enabled) web_ = std::make_unique<web::WebFeed>(service_, settings);
    // Home Assistant links the device to the page where others can open it.
    mqtt_ = mqtt::MqttFeed::Make(
        service, config, {}, web::OutsideUrl(settings, QSysInfo::machineHostName().toStdString()));
}

Feeds::~Feeds() = default;
