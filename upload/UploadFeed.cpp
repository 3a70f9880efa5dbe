/*
 * Turns the enabled network sections into uploaders and supplies them with observations put
 * together from the service's page model, link model and derived values. Make reads the settings,
 * then follow ties the feed to the link model's two signals: a mode change switches the uploaders
 * on or off, and new readings go to those that wait for one. In the other direction an uploader
 * calls current when an upload falls due. The uploaders share the feed's one network manager, and
 * statusJson reports their states.
 */
#include "UploadFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "IniFile.h"
#include "Journal.h"
#include "LinkModel.h"
#include "PasswordStore.h"
#include "StationService.h"

namespace upload {

namespace {

// A reading this fresh is what a serving copy asks the line for.
constexpr std::chrono::milliseconds kWantedFreshness{5000};

// The plain key, or why the network cannot be used (never holding the key).
std::string Key(const UploadSettings& s, std::string& problem) {
    const NetworkInfo& info = InfoOf(s.network);
    const std::string option = std::string("--set-upload-key ") + info.name;
    // An empty entry is a problem only where the network requires a key. For CWOP `problem` stays
    // empty beside the empty key, and Make goes by `problem`, not by the key, to tell whether the
    // network can be used.
    if (s.storedKey.empty()) {
        if (info.keyRequired) problem = "brak Key: zapisz go przez " + option;
        return {};
    }
    secret::SecretResult r = secret::PasswordStore().unprotect(s.storedKey);
    if (r.ok()) return std::move(r.value);
    if (r.error == secret::SecretError::NotProtected)
        problem = "Key nie jest w postaci chronionej i nie jest używany: zapisz go przez " + option;
    else
        problem = "zapisanego Key nie można użyć: " + r.message;
    return {};
}

// No time becomes JSON null, so the field is still present in the object. The offset is the one in
// force at `t` itself: 10:00 UTC in a UTC+2 summer is written as 12:00:00+02:00, even when read in
// winter.
QJsonValue Time(const std::optional<QDateTime>& t) {
    if (!t) return QJsonValue::Null;
    // With the local offset written out, as the page's other times.
    return t->toOffsetFromUtc(t->toLocalTime().offsetFromUtc()).toString(Qt::ISODate);
}

}  // namespace

std::unique_ptr<UploadFeed> UploadFeed::Make(StationService& service, const IniFile& ini,
                                             UploadTiming timing) {
    // Plain `new`, because the constructor is private and std::make_unique could not reach it.
    std::unique_ptr<UploadFeed> feed(new UploadFeed(service));
    const StationLocation location = ReadStationLocation(ini);
    for (Network n : kNetworks) {
        UploadSettings s = ReadUploadSettings(ini, n);
        if (!s.enabled) continue;
        std::string problem;
        std::string key = Key(s, problem);
        const std::string name = std::string("wysyłka do ") + InfoOf(n).name;
        // The first problem found is the one kept: a missing key hides a missing StationId. A
        // network with a problem still gets its uploader, so that its status shows the reason;
        // only a disabled one is skipped.
        if (problem.empty() && s.stationId.empty()) problem = "brak StationId";
        if (problem.empty() && n == Network::CWOP && (!location.latitude || !location.longitude))
            problem = "brak położenia stacji ([Station] Latitude i Longitude)";
        // The interval logged follows the same choice as Uploader::finish: timing.interval when it
        // is set, else the section's seconds. Whole seconds only: 1500 ms reads as 1 s.
        if (problem.empty())
            journal::log(name + " włączona: stacja " + s.stationId + ", co " +
                         std::to_string(timing.interval ? timing.interval->count() / 1000
                                                        : s.intervalSeconds) +
                         " s");
        else
            journal::log(journal::Level::Warning, name + " wyłączona: " + problem);
        // The uploader keeps its own copy; this one is wiped, not left in freed memory.
        auto uploader = std::make_unique<Uploader>(std::move(s), key, location, feed->network_,
                                                   timing, problem);
        secret::WipeSecret(key);
        // The raw pointer holds because the feed owns the uploader, and returning the unique_ptr
        // does not move the feed itself.
        uploader->setCurrent([feed = feed.get()](std::chrono::milliseconds maxAge) {
            return feed->current(maxAge);
        });
        // Captured by reference, so the service has to outlive the feed.
        uploader->setReadingWanted(
            [&service] { service.readingDemand().wantReadingWithin(kWantedFreshness); });
        connect(uploader.get(), &Uploader::statusChanged, feed.get(), &UploadFeed::statusChanged);
        feed->uploaders_.push_back(std::move(uploader));
    }
    // With no uploader nothing gets connected, and the caller receives a null pointer.
    if (feed->uploaders_.empty()) return nullptr;
    // Last, because follow calls modeChanged at once, and that walks uploaders_.
    feed->follow();
    return feed;
}

UploadFeed::UploadFeed(StationService& service) : service_(service) {}

UploadFeed::~UploadFeed() {
    // Each uploader aborts its running request as it is destroyed, which needs network_ still
    // alive.
    uploaders_.clear();
}

void UploadFeed::follow() {
    station::LinkModel& model = service_.model();
    connect(&model, &station::LinkModel::modeChanged, this, [this] { modeChanged(); });
    connect(&model, &station::LinkModel::readingsChanged, this, [this] { readingsChanged(); });
    // No signal comes for the mode already in force, so it is applied by hand.
    modeChanged();
}

void UploadFeed::modeChanged() {
    const bool active = service_.model().serialMode();
    for (const auto& u : uploaders_) u->setActive(active);
    // Activation lets each uploader take a current reading by itself; this pass serves those still
    // waiting after it.
    if (active) readingsChanged();
}

void UploadFeed::readingsChanged() {
    if (!service_.model().serialMode() || !service_.pageModel().loaded()) return;
    // Most polls find no upload waiting and cost one look per network.
    std::optional<Observation> o;
    for (const auto& u : uploaders_) {
        if (!u->wantsReading()) continue;
        // Built for the first uploader that wants it and shared by the rest, so five waiting
        // networks cost one observation.
        if (!o) o = observation();
        u->setObservation(*o);
    }
}

// None without the serial link, a loaded page model or any reading. The limit itself passes: with
// maxAge 120000, an age of 120000 ms is accepted and 120001 is not.
std::optional<Observation> UploadFeed::current(std::chrono::milliseconds maxAge) const {
    const station::LinkModel& model = service_.model();
    const std::optional<std::chrono::milliseconds> age = model.readingAge();
    if (!model.serialMode() || !service_.pageModel().loaded() || !age || *age > maxAge)
        return std::nullopt;
    return observation();
}

Observation UploadFeed::observation() const {
    Observation o = ObservationOf(service_.pageModel().maps(), service_.model().readings());
    // The sea-level pressure, the dew point and the rain sums come from the
    // derived values where the maps have no entry of their own for them.
    const derived::DerivedModel& derived = service_.derived();
    std::vector<std::pair<std::string, Reading>> computed;
    const std::vector<derived::DerivedEntry>& entries = derived.entries();
    const std::vector<Reading>& values = derived.values();
    // The two lists are matched by index. Stopping at the shorter one gives fewer pairs, not a
    // read past the end, when their lengths differ.
    for (std::size_t i = 0; i < entries.size() && i < values.size(); ++i)
        computed.emplace_back(entries[i].kind, values[i]);
    AddComputed(o, computed);
    return o;
}

std::string UploadFeed::statusJson() const {
    QJsonArray networks;
    for (const auto& u : uploaders_) {
        const UploadStatus& s = u->status();
        QJsonObject o;
        o[QStringLiteral("network")] = QString::fromStdString(s.network);
        o[QStringLiteral("station")] = QString::fromStdString(s.stationId);
        // A failure outranks an earlier success, so "failing" can stand beside a lastSuccess time.
        // "waiting" means no result yet. After a recovery the state is "ok" while lastError still
        // names the last failure, since a success does not clear it.
        o[QStringLiteral("state")] = s.failing       ? QStringLiteral("failing")
                                     : s.lastSuccess ? QStringLiteral("ok")
                                                     : QStringLiteral("waiting");
        o[QStringLiteral("lastSuccess")] = Time(s.lastSuccess);
        o[QStringLiteral("lastError")] = s.lastError.empty()
                                             ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(QString::fromStdString(s.lastError));
        o[QStringLiteral("lastErrorTime")] = Time(s.lastErrorAt);
        o[QStringLiteral("nextAttempt")] = Time(s.nextAttempt);
        o[QStringLiteral("attempts")] = s.attempts;
        networks.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("networks")] = networks;
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace upload
