#include "Feeds.h"

#include "IniFile.h"

Feeds::Feeds(StationService& service, const Options& options)
    : service_(service),
      options_(options),
      mqtt_(mqtt::MqttFeed::Make(service, IniFile(kConfigFile))) {}

Feeds::~Feeds() = default;
