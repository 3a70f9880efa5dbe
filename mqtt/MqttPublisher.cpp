/*
 * Keeps the broker's retained topics in step with the station's entries, readings, alarms and link
 * state, and reconnects with growing delays. The setters store their data at any time but send
 * only while the status is Online; onConnected() then sends the whole state, so changes made
 * offline are caught up. Each entry has a record in sent_ at the same index, which decides whether
 * a value has to go out again. Call setDerived() before setPages(), because only the latter plans
 * the entries anew.
 */
#include "MqttPublisher.h"

#include <unistd.h>

#include <algorithm>

#include "Journal.h"
#include "PasswordStore.h"
#include "ReadingDemand.h"
#include "ValueText.h"

namespace mqtt {

namespace {

constexpr std::size_t kMaxCleared = 1000;        // stale configs emptied per connection
constexpr qsizetype kMaxConfigBytes = 65536;     // a larger payload is nobody's config of ours
constexpr std::size_t kMaxOversizedNamed = 100;  // oversized topics named in the journal

// Whole minutes are shown as minutes, anything else as seconds with the rest cut off: 120000 gives
// "2 min", 90000 gives "90 s".
std::string Wait(int ms) {
    return ms % 60000 == 0 ? std::to_string(ms / 60000) + " min" : std::to_string(ms / 1000) + " s";
}

// The fixed part takes 11 characters, so 5 of the station's name fit into the 16; a dash and up to
// 6 digits make 23. Station "stacja" in process 1234567 gives "wiatrownik-stacj-234567". The
// process number keeps two copies apart, since a broker drops the older of two clients with the
// same id.
std::string ClientId(const std::string& station) {
    // At most 23 characters, which every broker takes.
    return ("wiatrownik-" + station).substr(0, 16) + "-" +
           std::to_string(static_cast<long>(::getpid()) % 1000000);
}

// What to change when the login is refused.
std::string LoginHint(const std::string& user) {
    if (user.empty())
        return "broker wymaga logowania: ustaw [Mqtt] User i hasło (wiatrownik "
               "--set-mqtt-password)";
    return "sprawdź [Mqtt] User i hasło (wiatrownik --set-mqtt-password)";
}

}  // namespace

std::string MqttStatusText(MqttStatus status) {
    switch (status) {
        case MqttStatus::Off:
            return "MQTT: nieaktywne";
        case MqttStatus::Connecting:
            return "MQTT: łączenie";
        case MqttStatus::Online:
            return "MQTT: połączono";
        case MqttStatus::Waiting:
            return "MQTT: brak połączenia";
        // Leaves the switch for the last return. Without a default label the compiler can warn
        // when a new status has no text.
        case MqttStatus::Refused:
            break;
    }
    return "MQTT: odmowa logowania";
}

// Monotonic, so setting the wall clock neither delays nor hurries a resend. Only differences
// between two results mean anything.
std::int64_t MqttPublisher::SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The parameters are moved from, so topics_ is built from the member settings_, which must
// therefore be declared before it. The transport is held by reference and must outlive this
// object, because the destructor still sends through it.
MqttPublisher::MqttPublisher(MqttSettings settings, std::string hostName, std::string password,
                             MqttTransport& transport, Timers& timers, MsClock now, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      hostName_(std::move(hostName)),
      password_(std::move(password)),
      transport_(transport),
      now_(std::move(now)),
      topics_(settings_),
      retry_(timers.make()),
      refresh_(timers.make()),
      demandCheck_(timers.make()) {
    retry_->onTimeout = [this] {
        // Counted before the attempt, so tries_ is 0 in onConnected() only when the first attempt
        // succeeded.
        ++tries_;
        connectNow();
    };
    refresh_->onTimeout = [this] {
        // Unforced: only values that changed or have reached kRefreshMs go out.
        publishReadings(false);
        armRefresh();
    };
    demandCheck_->onTimeout = [this] {
        if (serving_ && demand_ && status_ == MqttStatus::Online)
            demand_->wantReadingWithin(kFreshness);
        // Sets the next check, or stops checking if serving, the demand or the connection has gone
        // in the meantime.
        armDemand();
    };
    connect(&transport_, &MqttTransport::connected, this, [this] { onConnected(); });
    connect(&transport_, &MqttTransport::lost, this,
            [this](const QString& why, Fault fault) { onLost(why, fault); });
    connect(&transport_, &MqttTransport::refused, this,
            [this](const QString& why, Fault fault) { onRefused(why, fault); });
    connect(&transport_, &MqttTransport::oversized, this,
            [this](const QByteArray& topic, qint64 bytes) { onOversized(topic, bytes); });
    connect(
        &transport_, &MqttTransport::message, this,
        [this](const QByteArray& topic, const QByteArray& payload) { onMessage(topic, payload); });
}

MqttPublisher::~MqttPublisher() {
    // Comes first because saying "offline" needs the connection.
    stop();
    secret::WipeSecret(password_);
}

std::string MqttPublisher::broker() const {
    return settings_.host + ":" + std::to_string(settings_.port);
}

void MqttPublisher::setStatus(MqttStatus status) {
    // A repeated status emits nothing. Otherwise status_ is updated before the signal, so a slot
    // that asks sees the new one.
    if (status == status_) return;
    status_ = status;
    Q_EMIT statusChanged(status);
}

// Does nothing while already armed. Unusable settings leave it unarmed with its status as it was,
// so a later call checks them again; after a refused login, too, this is the way back.
void MqttPublisher::start() {
    if (armed_) return;
    const std::string problem = SettingsProblem(settings_);
    if (!problem.empty()) {
        journal::log("MQTT not started: " + problem);
        return;
    }
    armed_ = true;
    lossReported_ = false;
    tries_ = 0;
    backoff_.reset();
    setStatus(MqttStatus::Connecting);
    connectNow();
}

void MqttPublisher::stop() {
    if (!armed_) return;
    // Cleared first, so that connection signals still on their way are ignored by their handlers.
    armed_ = false;
    retry_->stop();
    refresh_->stop();
    demandCheck_->stop();
    // A broker discards the will on an orderly disconnect, so "offline" has to be published
    // explicitly before closing.
    if (status_ == MqttStatus::Online) transport_.publish({{topics_.status(), "offline", true}});
    transport_.close();
    setStatus(MqttStatus::Off);
}

void MqttPublisher::connectNow() {
    ConnectParams p;
    p.host = settings_.host;
    p.port = settings_.port;
    p.tls = settings_.tls;
    p.caFile = settings_.caFile;
    p.user = settings_.user;
    // A copy, because the receiving side wipes its password after use and password_ is needed for
    // the next try.
    p.password = password_;
    p.clientId = ClientId(settings_.station);
    // The broker publishes this itself if the connection breaks without a disconnect, so a crash
    // or a cut cable also shows as "offline".
    p.will = {topics_.status(), "offline", true};
    p.maxPayloadBytes = kMaxConfigBytes;
    transport_.open(std::move(p));
}

void MqttPublisher::onConnected() {
    // The signal may have been under way when stop() was called.
    if (!armed_) return;
    if (tries_ == 0)
        journal::log("MQTT connected to " + broker());
    else
        journal::log("MQTT connected to " + broker() + " again after " + std::to_string(tries_) +
                     (tries_ == 1 ? " try" : " tries"));
    tries_ = 0;
    lossReported_ = false;
    backoff_.reset();
    // Each connection may empty a stale config again, in case it has come back since.
    cleared_.clear();
    // Has to come before the two calls below, which send or arm nothing unless the status is
    // Online.
    setStatus(MqttStatus::Online);
    publishAll();
    armDemand();
}

// Returns an empty string for Fault::Other, which tells the caller to word the line itself from
// `why`.
std::string MqttPublisher::faultText(Fault fault, const std::string& why) const {
    const std::string b = "broker " + broker();
    switch (fault) {
        // Here `why` is the time waited, not a reason, and is built into the sentence as such.
        case Fault::NoConnack:
            return b + " nie odpowiedział CONNACK w ciągu " + why +
                   " (czy [Mqtt] Host i Port wskazują broker MQTT?)";
        case Fault::TlsUnknownCa:
            return "certyfikat TLS brokera " + broker() + " nie pochodzi od zaufanego CA (" + why +
                   "); wskaż certyfikat jego CA w [Mqtt] CAFile";
        case Fault::TlsNameMismatch:
            return "certyfikat TLS brokera " + broker() + " nie jest wystawiony na nazwę " +
                   settings_.host + " (" + why +
                   "); w [Mqtt] Host podaj nazwę, na którą go wystawiono";
        case Fault::TlsExpired:
            return "certyfikat TLS brokera " + broker() + " jest nieważny (" + why +
                   "); broker potrzebuje nowego certyfikatu";
        case Fault::TlsOther:
            return "błąd TLS z brokerem " + broker() + " (" + why + ")";
        case Fault::TlsToPlain:
            return b + " nie obsługuje TLS na tym porcie (" + why +
                   "); ustaw [Mqtt] TLS=0 albo w [Mqtt] Port podaj port TLS brokera (zwykle " +
                   std::to_string(kTlsPort) + ")";
        case Fault::PlainToTls:
            return b + " nie przyjął MQTT bez TLS (" + why +
                   "); jeśli ten port wymaga TLS, ustaw [Mqtt] TLS=1 (i [Mqtt] CAFile dla "
                   "własnego CA), inaczej w [Mqtt] Port podaj port bez TLS (zwykle " +
                   std::to_string(kPlainPort) + ")";
        case Fault::BadLogin:
            return b + " odrzucił nazwę użytkownika lub hasło (" + why + "); " +
                   LoginHint(settings_.user);
        case Fault::NotAuthorised:
            return b + " nie zezwala na logowanie (" + why + "); " + LoginHint(settings_.user);
        case Fault::Other:
            break;
    }
    return {};
}

void MqttPublisher::onLost(const QString& why, Fault fault) {
    if (!armed_) return;
    refresh_->stop();
    demandCheck_->stop();
    // Only the first loss of an outage is written; failed tries after it stay silent until a
    // connection or a new start() clears the flag.
    if (!lossReported_) {
        lossReported_ = true;
        const std::string text = faultText(fault, why.toStdString());
        if (text.empty())
            journal::log("MQTT connection to " + broker() + " down (" + why.toStdString() +
                         "); connecting again in " + Wait(backoff_.peek()) +
                         ", then waiting up to " + Wait(Backoff::kMaxDelayMs));
        else
            journal::log(journal::Level::Warning,
                         "MQTT: " + text + "; ponowna próba za " + Wait(backoff_.peek()) +
                             ", potem co najwyżej co " + Wait(Backoff::kMaxDelayMs));
    }
    setStatus(MqttStatus::Waiting);
    // next() moves the backoff on, so it has to follow the peek() calls above, which name this
    // same delay in the journal.
    retry_->start(backoff_.next());
}

// Final until the next start(): the same login would be refused again, so no retry is set. armed_
// is cleared before the transport closes, so a late signal cannot start one either.
void MqttPublisher::onRefused(const QString& why, Fault fault) {
    if (!armed_) return;
    std::string text = faultText(fault, why.toStdString());
    if (text.empty())
        text = "broker " + broker() + " odmówił logowania (" + why.toStdString() + ")";
    journal::log(journal::Level::Warning,
                 "MQTT: " + text + "; bez ponownych prób do następnego startu");
    armed_ = false;
    retry_->stop();
    refresh_->stop();
    demandCheck_->stop();
    transport_.close();
    setStatus(MqttStatus::Refused);
}

void MqttPublisher::publishConfigs(std::vector<MqttMessage>& out) const {
    for (const FeedEntry& e : entries_)
        out.push_back(
            {topics_.config(e), DiscoveryConfig(e, topics_, hostName_, settings_.pageUrl), true});
    out.push_back({topics_.linkConfig(), LinkConfig(topics_, hostName_, settings_.pageUrl), true});
}

void MqttPublisher::publishAll() {
    std::vector<MqttMessage> out;
    // Replaces the retained "offline" that the will or the last stop() may have left.
    out.push_back({topics_.status(), "online", true});
    out.push_back({topics_.link(), station::FeedLinkName(link_), true});
    if (settings_.discovery) publishConfigs(out);
    // With an empty earlier list every current alarm counts as new and none as gone.
    publishAlarms(out, {});
    transport_.publish(std::move(out));
    // Retained configs of entries that are gone come back on this
    // subscription and are emptied.
    if (settings_.discovery) transport_.subscribe(topics_.configFilter());
    // Forced, because sent_ describes what went out on an earlier connection and the broker may
    // not have kept it.
    publishReadings(true);
}

// Appends the difference between `before` and alarms_. With discovery on, going from {a, b} to {b,
// c} empties the config and state of a, sends both for c, and sends nothing for b if it is
// unchanged.
void MqttPublisher::publishAlarms(std::vector<MqttMessage>& out,
                                  const std::vector<AlarmSensor>& before) const {
    for (const AlarmSensor& gone : before) {
        const bool kept = std::any_of(alarms_.begin(), alarms_.end(),
                                      [&](const AlarmSensor& a) { return a.id == gone.id; });
        if (kept) continue;
        // An empty retained payload makes the broker delete the retained message of that topic.
        if (settings_.discovery) out.push_back({topics_.alarmConfig(gone.id), "", true});
        out.push_back({topics_.alarmState(gone.id), "", true});
    }
    for (const AlarmSensor& alarm : alarms_) {
        // Compares the whole alarm, not just its id, so one that stays but differs is sent again.
        const auto old = std::find(before.begin(), before.end(), alarm);
        if (old != before.end()) continue;  // published as it is
        if (settings_.discovery)
            out.push_back({topics_.alarmConfig(alarm.id),
                           AlarmConfig(alarm, topics_, hostName_, settings_.pageUrl), true});
        out.push_back({topics_.alarmState(alarm.id), alarm.on ? "ON" : "OFF", true});
    }
}

void MqttPublisher::setAlarms(std::vector<AlarmSensor> alarms) {
    std::vector<AlarmSensor> before = std::move(alarms_);
    alarms_ = std::move(alarms);
    // Offline the list is only stored; publishAll() sends it on the next connection.
    if (status_ != MqttStatus::Online) return;
    std::vector<MqttMessage> out;
    publishAlarms(out, before);
    if (!out.empty()) transport_.publish(std::move(out));
}

void MqttPublisher::setPages(const PageMaps& pages) {
    pages_ = pages;
    plan();
}

void MqttPublisher::setDerived(const std::vector<derived::DerivedEntry>& entries) {
    derivedEntries_ = entries;
    // The old values belong to the old entries' positions, so they are blanked until
    // setDerivedValues() brings new ones.
    derivedValues_.assign(entries.size(), Reading{});
}

Reading MqttPublisher::readingOf(const FeedEntry& e) const {
    if (e.page == kDerivedPage)
        return e.key < derivedValues_.size() ? derivedValues_[e.key] : Reading{};
    // Page and key are not checked here; they must lie within Readings, as PlanEntries is expected
    // to supply them.
    return readings_[e.page][e.key];
}

void MqttPublisher::plan() {
    std::vector<FeedEntry> before = std::move(entries_);
    entries_ = PlanEntries(pages_, derivedEntries_);
    uniqueIds_.clear();
    for (const FeedEntry& e : entries_) uniqueIds_.insert(topics_.uniqueId(e));
    // Must keep the size and order of entries_, since both are read with the same index. Fresh
    // records also make every entry count as never sent.
    sent_.assign(entries_.size(), Sent{});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        sent_[i].stateTopic = topics_.state(entries_[i]);
        sent_[i].availabilityTopic = topics_.availability(entries_[i]);
    }
    // Offline nothing is emptied here; configs of entries that are gone are found through the
    // subscription after the next connect.
    if (status_ != MqttStatus::Online) return;
    std::vector<MqttMessage> out;
    if (settings_.discovery) {
        // An entry whose unique id is still planned keeps its config, which publishConfigs() then
        // overwrites.
        for (const FeedEntry& e : before)
            if (!uniqueIds_.count(topics_.uniqueId(e)))
                out.push_back({topics_.config(e), "", true});
        publishConfigs(out);
    }
    transport_.publish(std::move(out));
    publishReadings(true);
}

void MqttPublisher::setReadings(const Readings& readings) {
    readings_ = readings;
    if (status_ == MqttStatus::Online) publishReadings(false);
}

void MqttPublisher::setLink(LinkStatus link) {
    if (link == link_) return;
    link_ = link;
    if (status_ == MqttStatus::Online)
        transport_.publish({{topics_.link(), station::FeedLinkName(link_), true}});
}

void MqttPublisher::setServing(bool serving) {
    serving_ = serving;
    armDemand();
}

void MqttPublisher::publishReadings(bool force) {
    if (status_ != MqttStatus::Online) return;
    // Read once, so all values sent in this pass carry the same time and fall due together.
    const std::int64_t now = now_();
    std::vector<MqttMessage> out;
    out.reserve(entries_.size() * 2);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const FeedEntry& e = entries_[i];
        const Reading r = readingOf(e);
        Sent& s = sent_[i];
        if (force || !s.availabilityKnown || s.available != r.present) {
            out.push_back({s.availabilityTopic, r.present ? "online" : "offline", true});
            s.availabilityKnown = true;
            s.available = r.present;
        }
        // The last value stays retained on its topic; the availability sent above marks it as not
        // current.
        if (!r.present) continue;
        std::string text = ValueNumber(r.value, e.decimals);
        if (text.empty()) continue;  // not finite: no number to give
        // Compares the formatted text, so a change too small to show in the entry's decimals is
        // not sent. The >= matches the due time in armRefresh(): a value sent at 1000 goes out
        // again from exactly 1000 + kRefreshMs.
        if (force || text != s.state || now - s.at >= kRefreshMs) {
            out.push_back({s.stateTopic, text, true});
            s.state = std::move(text);
            s.at = now;
        }
    }
    transport_.publish(std::move(out));
    armRefresh();
}

void MqttPublisher::armRefresh() {
    // Dues only move later as values go out, so a timer already set fires
    // early at worst and then sets itself for the next one.
    if (refresh_->isActive() || status_ != MqttStatus::Online) return;
    // -1 stands for no value to repeat, in which case the timer stays off.
    std::int64_t due = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Nothing has been sent for this entry, or it is unavailable; the pass that sends its next
        // value arms the timer again.
        if (sent_[i].state.empty() || !sent_[i].available) continue;
        const std::int64_t at = sent_[i].at + kRefreshMs;
        if (due < 0 || at < due) due = at;
    }
    if (due < 0) return;
    // The due time may already have passed, and a timer cannot take a negative delay, so it fires
    // at once.
    refresh_->start(static_cast<int>(std::max<std::int64_t>(due - now_(), 0)));
}

void MqttPublisher::armDemand() {
    if (serving_ && demand_ && status_ == MqttStatus::Online) {
        // A check already running is left alone, so repeated calls cannot keep pushing it back.
        if (!demandCheck_->isActive()) demandCheck_->start(kDemandCheckMs);
    } else {
        demandCheck_->stop();
    }
}

void MqttPublisher::onOversized(const QByteArray& topic, qint64 bytes) {
    // Each topic once: the broker sends it again on every connection.
    const std::string name = topic.toStdString();
    // The limit is tested first, so the set stops growing at 100 names. After that further topics
    // are skipped silently.
    if (oversizedNamed_.size() >= kMaxOversizedNamed || !oversizedNamed_.insert(name).second)
        return;
    // The topic is the broker's word: shown short and without control characters.
    std::string shown = name.substr(0, 200);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    // Masking keeps the length, so a shorter text here means the topic was cut at 200 bytes.
    if (shown.size() < name.size()) shown += "…";
    journal::log(journal::Level::Notice, "MQTT: pominięto wiadomość z " + shown + " (" +
                                             std::to_string(bytes) + " B, więcej niż " +
                                             std::to_string(kMaxConfigBytes) + " B)");
}

// Finds retained configs this station left behind and empties them. A topic must pass the checks
// on its form, its device and its unique id before anything is sent.
void MqttPublisher::onMessage(const QByteArray& topic, const QByteArray& payload) {
    // The broker also delivers the empty payloads published here back to this subscription;
    // skipping them keeps a clearing from being handled as a config.
    if (!settings_.discovery || payload.isEmpty() || payload.size() > kMaxConfigBytes) return;
    const std::string name = topic.toStdString();
    const std::string head = settings_.discoveryPrefix + "/sensor/";
    // 7 is the length of "/config". The size test keeps the start and the end from sharing a
    // slash, so a topic ending in "/sensor/config" is rejected, and it keeps the subtraction below
    // from wrapping.
    if (name.rfind(head, 0) != 0 || name.size() < head.size() + 7 ||
        name.compare(name.size() - 7, 7, "/config") != 0)
        return;
    // Ours only by the device's identifier: another station's ids may
    // share the prefix ("stacja" and "stacja_ogrod").
    const std::string id = ConfigUniqueId(
        std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())),
        topics_.deviceId());
    // An id found in uniqueIds_ belongs to an entry still published, so its config stays.
    if (id.rfind(topics_.uniqueIdPrefix(), 0) != 0 || uniqueIds_.count(id)) return;
    // Each topic is emptied at most once per connection, so two clients that disagree over it
    // cannot answer each other endlessly.
    if (cleared_.size() >= kMaxCleared || !cleared_.insert(name).second) return;
    transport_.publish({{name, "", true}});
}

}  // namespace mqtt
