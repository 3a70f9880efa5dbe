// The MQTT feed of a copy with the serial link: it keeps a broker
// connection (signing in again with the XMPP back-off, never again after a
// refused login) and publishes each data-map entry's reading, the link state
// and the copy's own availability, with Home Assistant's discovery configs.
// Its inputs are plain calls (pages, readings, link state, serving), so the
// station service and tests drive it alike.
#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Backoff.h"
#include "Discovery.h"
#include "FeedLink.h"
#include "MqttSettings.h"
#include "MqttTransport.h"
#include "Readings.h"
#include "Timers.h"

namespace station {
class ReadingDemand;
}

namespace mqtt {

// The link state as published on <Topic>/link.
using LinkStatus = station::FeedLink;

enum class MqttStatus {
    Off,         // not started (no serial link yet), or the settings cannot be used
    Connecting,  // the first try is under way
    Online,
    Waiting,  // the connection went away: trying again after a pause
    Refused,  // the broker refused the login: not trying again
};
// The status strip's text for the state (UTF-8).
std::string MqttStatusText(MqttStatus status);

class MqttPublisher : public QObject {
    Q_OBJECT
  public:
    // A value is published again after this long even when it stays.
    static constexpr int kRefreshMs = 60000;
    // While the copy serves, a reading no older than this is asked for.
    static constexpr std::chrono::milliseconds kFreshness{10000};
    static constexpr int kDemandCheckMs = 1000;

    using MsClock = std::function<std::int64_t()>;
    static std::int64_t SteadyMs();

    // `password` is the plain password ("" for none); `hostName` names the
    // device in Home Assistant.
    MqttPublisher(MqttSettings settings, std::string hostName, std::string password,
                  MqttTransport& transport, Timers& timers, MsClock now = SteadyMs,
                  QObject* parent = nullptr);
    ~MqttPublisher() override;

    // Connects and keeps connected; nothing when the settings cannot be used
    // (one journal line says why).
    void start();
    // Says "offline" and ends the connection.
    void stop();

    void setPages(const PageMaps& pages);
    void setReadings(const Readings& readings);
    // The derived values: their entries (sensors after the maps' ones, from
    // the next setPages() on) and their values, `values[i]` that of
    // `entries[i]`. Values given before setReadings() go out with it.
    void setDerived(const std::vector<derived::DerivedEntry>& entries);
    void setDerivedValues(const std::vector<Reading>& values) { derivedValues_ = values; }
    void setLink(LinkStatus link);
    // While serving, the copy's own polling is stopped: the feed asks
    // `demand` (when there is one) for readings no older than kFreshness.
    void setServing(bool serving);
    void setDemand(station::ReadingDemand* demand) { demand_ = demand; }
    // The alarms' binary sensors (retained configs and ON/OFF states); the
    // configs of alarms no longer listed are emptied.
    void setAlarms(std::vector<AlarmSensor> alarms);

    MqttStatus status() const { return status_; }
    // The wait before the try after the next failed one.
    int nextDelayMs() const { return backoff_.peek(); }
    const std::vector<FeedEntry>& entries() const { return entries_; }
    const MqttSettings& settings() const { return settings_; }

  Q_SIGNALS:
    void statusChanged(mqtt::MqttStatus status);

  private:
    struct Sent {
        std::string stateTopic;
        std::string availabilityTopic;
        bool availabilityKnown = false;
        bool available = false;
        std::string state;  // "" before the first
        std::int64_t at = 0;
    };

    void connectNow();
    void onConnected();
    void onLost(const QString& why, Fault fault);
    void onRefused(const QString& why, Fault fault);
    void onMessage(const QByteArray& topic, const QByteArray& payload);
    void onOversized(const QByteArray& topic, qint64 bytes);
    // A failure the transport could tell, in Polish with the setting to
    // change; "" for Fault::Other.
    std::string faultText(Fault fault, const std::string& why) const;
    void setStatus(MqttStatus status);
    void publishAll();
    void publishConfigs(std::vector<MqttMessage>& out) const;
    void publishReadings(bool force);
    void plan();
    Reading readingOf(const FeedEntry& e) const;
    void publishAlarms(std::vector<MqttMessage>& out, const std::vector<AlarmSensor>& before) const;
    void armRefresh();
    void armDemand();
    std::string broker() const;

    MqttSettings settings_;
    std::string hostName_;
    std::string password_;
    MqttTransport& transport_;
    MsClock now_;
    Topics topics_;
    std::unique_ptr<OneShotTimer> retry_;
    std::unique_ptr<OneShotTimer> refresh_;
    std::unique_ptr<OneShotTimer> demandCheck_;
    Backoff backoff_;
    MqttStatus status_ = MqttStatus::Off;
    bool armed_ = false;
    bool lossReported_ = false;
    int tries_ = 0;
    std::vector<FeedEntry> entries_;
    std::set<std::string> uniqueIds_;
    std::vector<Sent> sent_;
    std::set<std::string> cleared_;  // stale configs emptied on this connection
    std::set<std::string> oversizedNamed_;
    Readings readings_{};
    PageMaps pages_{};
    std::vector<derived::DerivedEntry> derivedEntries_;
    std::vector<Reading> derivedValues_;
    LinkStatus link_ = LinkStatus::Closed;
    bool serving_ = false;
    station::ReadingDemand* demand_ = nullptr;
    std::vector<AlarmSensor> alarms_;
};

}  // namespace mqtt
