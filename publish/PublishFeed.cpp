/*
 * Connects the station service to a publisher on an XMPP session of its own. Model signals lead to
 * takeReadings(), a timer and each completed node setup lead to takeDay(), and both hand finished
 * JSON to the publisher, which decides when to send. Every published item asks the service for a
 * fresh reading, so publishing keeps its own supply going. The started_ flag gates all of this: it
 * is set in serial mode and cleared in client mode or by stop().
 */
#include "PublishFeed.h"

#include <QDateTime>
#include <QSysInfo>

#include "DayItem.h"
#include "IniFile.h"
#include "Journal.h"
#include "LinkModel.h"
#include "MqttSettings.h"
#include "PasswordStore.h"
#include "Resource.h"
#include "Senders.h"
#include "Settings.h"
#include "StationService.h"
#include "Subscriptions.h"
#include "WebJson.h"
#include "XmppSettings.h"

namespace publish {

namespace {

// A reader like the page's events: a reading no older than a second,
// shared with the line's other exchanges while the copy serves.
constexpr std::chrono::milliseconds kFreshness{1000};

}  // namespace

// Returns null silently when publishing is off, and after one journal line when the settings or
// the stored password are unusable. The password is looked up last, so a disabled feed never
// touches the store.
std::unique_ptr<PublishFeed> PublishFeed::Make(StationService& service, const IniFile& ini,
                                               const std::string& hostName) {
    const std::string host =
        hostName.empty() ? QSysInfo::machineHostName().toStdString() : hostName;
    const PublishSettings settings = ReadPublishSettings(ini, host);
    if (!settings.enabled) return nullptr;
    if (const std::string problem = SettingsProblem(settings); !problem.empty()) {
        journal::log(problem);
        return nullptr;
    }
    XmppAccount account = xmppsettings::ReadAccount(ini, kDefaultXmppServer);
    secret::SecretResult stored =
        secret::PasswordStore().unprotect(settings::Text(ini, settings::kPassword));
    if (!stored.ok()) {
        // The feed runs unattended: nobody is asked for the password.
        journal::log(
            "PubSub: brak zapisanego hasła konta XMPP (wiatrownik --set-password); "
            "publikowanie wyłączone");
        return nullptr;
    }
    account.password = std::move(stored.value);
    account.resource = "Stacja/" + mqtt::ReduceName(host);
    std::vector<std::string> allowed = remote::SubscriptionAllowed(ini);
    return std::unique_ptr<PublishFeed>(
        new PublishFeed(service, settings, std::move(account), std::move(allowed)));
}

// Members are built in the order the class declares them: clock_ and timers_ must stay ahead of
// session_, and session_ ahead of reconnect_ and publisher_, which are given references to it.
PublishFeed::PublishFeed(StationService& service, const PublishSettings& settings,
                         XmppAccount account, std::vector<std::string> allowed)
    : service_(service),
      session_(clock_, &timers_),
      reconnect_(session_, timers_),
      publisher_(std::make_unique<Publisher>(session_, settings, std::move(allowed))),
      feed_(service),
      account_(std::move(account)) {
    station::LinkModel& model = service_.model();
    connect(&model, &station::LinkModel::modeChanged, this, [this] { modeChanged(); });
    connect(&model, &station::LinkModel::feedLinkChanged, this, [this] { takeReadings(); });
    connect(&model, &station::LinkModel::readingsChanged, this, [this] { takeReadings(); });
    day_.setInterval(kDayPeriodMs);
    connect(&day_, &QTimer::timeout, this, [this] { takeDay(); });
    // The day item of this sign-in goes out once the node is set up.
    connect(publisher_.get(), &Publisher::readyChanged, this, [this](bool ready) {
        if (ready) takeDay();
    });
    connect(publisher_.get(), &Publisher::itemPublished, this,
            [this] { service_.readingDemand().wantReadingWithin(kFreshness); });
    // The model may already be in serial mode, in which case no signal would come to start the
    // feed.
    modeChanged();
}

PublishFeed::~PublishFeed() {
    stop();
}

void PublishFeed::stop() {
    // The model is cut off first, so a later mode change cannot start the feed again; stop() is
    // final.
    service_.model().disconnect(this);
    leave();
}

void PublishFeed::leave() {
    // Reconnecting ends before the session leaves, so that signing out is not followed by a new
    // sign-in. Repeated calls do no harm, as started_ guards Leave().
    reconnect_.Stop();
    day_.stop();
    if (started_) session_.Leave();
    started_ = false;
}

void PublishFeed::modeChanged() {
    const station::LinkModel& model = service_.model();
    if (model.clientMode()) {
        // A client copy shows another copy's station: not ours to publish.
        leave();
        return;
    }
    // A mode that is neither client nor serial changes nothing: a running feed goes on. started_
    // is set before takeReadings(), which would otherwise return at once.
    if (!started_ && model.serialMode()) {
        started_ = true;
        takeReadings();
        reconnect_.Start(account_);
        day_.start();
        service_.readingDemand().wantReadingWithin(kFreshness);
    }
}

void PublishFeed::takeReadings() {
    if (!started_ || !service_.pageModel().loaded()) return;
    const std::string body =
        web::CurrentBody(feed_.pages(), feed_.readings(), feed_.link(), feed_.derived());
    // The body is compared without its time; otherwise the clock alone would make every call look
    // like a new reading.
    if (body == lastBody_) return;
    lastBody_ = body;
    publisher_->setCurrent(web::CurrentJson(iso_, QDateTime::currentSecsSinceEpoch(), body));
}

void PublishFeed::takeDay() {
    if (!started_) return;
    const std::string json = DayJson(iso_, service_.history(), QDateTime::currentSecsSinceEpoch());
    if (!json.empty()) publisher_->setDay(json);
}

}  // namespace publish
