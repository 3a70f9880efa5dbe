/*
 * Builds the station service's feeds and wires them to each other. The alarms and their record
 * source are made unconditionally; the other feeds may be left empty, so each use of those is
 * guarded by a null test. The web page learns about uploads and alarms through callbacks that
 * fetch the current state when called, while MQTT is handed a new sensor list at each alarm
 * change.
 */
#include "Feeds.h"

#include <QSysInfo>
#include <exception>
#include <string>

#include "AlarmFeed.h"
#include "IniFile.h"
#include "Journal.h"
#include "PublishFeed.h"
#include "RecordWatch.h"
#include "ServiceFeed.h"
#include "WebSettings.h"

Feeds::Feeds(StationService& service, const Options&) : service_(service) {
    alarms_ = std::make_unique<alarms::AlarmFeed>(service_);
    records_ = std::make_unique<RecordWatch>(service_);
    alarms_->setRecords(records_.get());
    const IniFile config(kConfigFile);
    const web::WebSettings settings = web::ReadWebSettings(config);
    if (settings.enabled) web_ = std::make_unique<web::WebFeed>(service_, settings);
    // Home Assistant links the device to the page where others can open it.
    mqtt_ = mqtt::MqttFeed::Make(
        service, config, {}, web::OutsideUrl(settings, QSysInfo::machineHostName().toStdString()));
    uploads_ = upload::UploadFeed::Make(service, config);
    if (web_ && uploads_) web_->setUploads([feed = uploads_.get()] { return feed->statusJson(); });
    // The alarms on the page and as MQTT binary sensors.
    alarms::AlarmFeed* a = alarms_.get();
    if (web_) web_->setAlarms([a] { return a->bannerLines(); }, [a] { return a->json(); });
    if (mqtt_) {
        mqtt::MqttPublisher* publisher = &mqtt_->publisher();
        // The signal tells only of later changes, so the publisher gets its first list here. With
        // the publisher as the connection's context, Qt drops the connection when either object
        // goes.
        publisher->setAlarms(a->sensors());
        QObject::connect(a, &alarms::AlarmFeed::alarmsChanged, publisher,
                         [a, publisher] { publisher->setAlarms(a->sensors()); });
    }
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
