#include "MqttFeed.h"

#include <QSysInfo>

#include "IniFile.h"
#include "Journal.h"
#include "LinkModel.h"
#include "PasswordStore.h"
#include "StationService.h"

namespace mqtt {

namespace {

// The plain password from its protected form; "" (and a journal line that
// never holds it) when there is none to use.
std::string Password(const MqttSettings& settings) {
    if (settings.storedPassword.empty()) return {};
    secret::SecretResult r = secret::PasswordStore().unprotect(settings.storedPassword);
    if (r.ok()) return std::move(r.value);
    if (r.error == secret::SecretError::NotProtected)
        journal::log(
            "MQTT: Password of section Mqtt is not in the protected form and is not used; "
            "store it with --set-mqtt-password");
    else
        journal::log("MQTT: the stored password cannot be used: " + r.message);
    return {};
}

}  // namespace

std::unique_ptr<MqttFeed> MqttFeed::Make(StationService& service, const IniFile& ini,
                                         const std::string& hostName, const std::string& pageUrl) {
    const std::string host =
        hostName.empty() ? QSysInfo::machineHostName().toStdString() : hostName;
    MqttSettings settings = ReadMqttSettings(ini, host);
    settings.pageUrl = pageUrl;
    if (!settings.enabled) return nullptr;
    return std::unique_ptr<MqttFeed>(new MqttFeed(service, settings, host, Password(settings)));
}

MqttFeed::MqttFeed(StationService& service, const MqttSettings& settings,
                   const std::string& hostName, std::string password)
    : service_(service),
      publisher_(std::make_unique<MqttPublisher>(settings, hostName, std::move(password),
                                                 transport_, timers_)) {
    // While the copy serves it does not poll; the line's gatekeeper adds a
    // shared state exchange when the readings are older than the feed needs.
    publisher_->setDemand(&service_.readingDemand());
    follow();
}

MqttFeed::~MqttFeed() {
    publisher_.reset();  // says "offline" while the connection is still there
}

void MqttFeed::stop() {
    service_.model().disconnect(this);
    started_ = false;
    publisher_->stop();
}

void MqttFeed::follow() {
    station::LinkModel& model = service_.model();
    connect(&model, &station::LinkModel::modeChanged, this, [this] { modeChanged(); });
    connect(&model, &station::LinkModel::feedLinkChanged, this,
            [this](station::FeedLink link) { publisher_->setLink(link); });
    // The service updates the derived values before this hears of a reading.
    connect(&model, &station::LinkModel::readingsChanged, this, [this] {
        publisher_->setDerivedValues(service_.derived().values());
        publisher_->setReadings(service_.model().readings());
    });
    // New maps, new entries: their sensors replace the old ones.
    connect(&service_.pageModel(), &PageModel::changed, this, [this] { takePages(); });
    modeChanged();
}

void MqttFeed::modeChanged() {
    const station::LinkModel& model = service_.model();
    if (model.clientMode()) {
        // A client copy shows another copy's station: not ours to publish.
        if (started_) publisher_->stop();
        started_ = false;
        return;
    }
    publisher_->setServing(model.serverMode());
    if (!started_ && model.serialMode()) {
        started_ = true;
        takePages();
        publisher_->setDerivedValues(service_.derived().values());
        publisher_->setReadings(model.readings());
        publisher_->setLink(model.feedLink());
        publisher_->start();
    }
}

void MqttFeed::takePages() {
    // The data maps may be read after the port opens, but before its first
    // answer is decoded.
    if (!started_ || !service_.pageModel().loaded()) return;
    publisher_->setDerived(service_.derived().entries());
    publisher_->setPages(service_.pageModel().maps());
}

}  // namespace mqtt
