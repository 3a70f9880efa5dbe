/*
 * Describes the station's readings, its link and its alarms as compact JSON configs for MQTT
 * discovery. PlanEntries comes first: it gives page entries and then derived ones their ids,
 * names, units and classes, and DiscoveryConfig turns one such entry into a config. The link and
 * alarm configs are built without a plan. The configs share the block made by Device, whose
 * identifiers ConfigUniqueId checks when it reads a payload back to tell whether it belongs to a
 * given device.
 */
#include "Discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cctype>
#include <set>

#include "TextCodec.h"
#include "ValueText.h"

#ifndef WIATROWNIK_VERSION
#define WIATROWNIK_VERSION "1.1"
#endif

namespace mqtt {

namespace {

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Both numbers count from one in the id: page 0, key 2 gives "p1e3".
std::string PositionId(unsigned page, unsigned key) {
    std::string id = "p";
    id += std::to_string(page + 1);
    id += 'e';
    id += std::to_string(key + 1);
    return id;
}

}  // namespace

// The third text replaces the entry's own unit, and an empty one leaves it alone. PlanEntries
// reads its first character without a null check, so a new row needs "" there and not a null
// pointer. A kind that is not listed gets the empty default.
KindClass ClassOf(const std::string& kind) {
    static const struct {
        const char* kind;
        KindClass classes;
    } kKinds[] = {
        {"temp", {"temperature", "measurement", ""}},
        {"tin", {"temperature", "measurement", ""}},
        {"humi", {"humidity", "measurement", ""}},
        {"hin", {"humidity", "measurement", ""}},
        {"press", {"atmospheric_pressure", "measurement", ""}},
        {"pres", {"atmospheric_pressure", "measurement", ""}},
        {"wind", {"wind_speed", "measurement", ""}},
        {"gust", {"wind_speed", "measurement", ""}},
        {"wdir", {"", "", "\xC2\xB0"}},
        {"rain", {"precipitation", "total_increasing", ""}},
        {"dew", {"temperature", "measurement", ""}},
        {"feels", {"temperature", "measurement", ""}},
        {"slp", {"atmospheric_pressure", "measurement", ""}},
        {"ptend", {"pressure", "measurement", "hPa"}},
        {"rainday", {"precipitation", "total_increasing", ""}},
        {"rain1h", {"precipitation", "measurement", ""}},
        {"rain24h", {"precipitation", "measurement", ""}},
    };
    for (const auto& k : kKinds)
        if (kind == k.kind) return k.classes;
    return {};
}

std::vector<FeedEntry> PlanEntries(const PageMaps& pages,
                                   const std::vector<derived::DerivedEntry>& derivedEntries) {
    std::vector<FeedEntry> out;
    // Shared by both loops below, so an id is unique across the pages and the derived entries
    // together.
    std::set<std::string> taken;
    for (unsigned p = 0; p < pages.size(); ++p) {
        for (const auto& [key, data] : pages[p].entries) {
            FeedEntry e;
            e.page = p;
            e.key = key;
            const std::string kind = Trim(data.kind);
            // The first entry of a kind gets the plain kind as its id; a later one falls back to
            // its position. With "temp" on page 0 and again on page 1 at key 0, the ids are "temp"
            // and "p2e1". Changing the order of the pages can therefore move an id to another
            // reading.
            e.id = IsPlainName(kind) && !taken.count(kind) ? kind : PositionId(p, key);
            // A kind spelled like a position id may have taken this one.
            while (taken.count(e.id)) e.id += "_";
            taken.insert(e.id);
            // The sub-title tells apart entries of one caption ("Temperatura
            // na zewnątrz", "Temperatura w domu").
            e.name = TextToUtf8(Trim(data.title));
            const std::string subTitle = TextToUtf8(Trim(data.subTitle));
            if (!subTitle.empty()) e.name += e.name.empty() ? subTitle : " " + subTitle;
            if (e.name.empty()) e.name = e.id;
            e.unit = TextToUtf8(Trim(data.unit));
            // The literal is split because a hex escape takes as many hex digits as follow it, and
            // C is one: "\xB0C" would be read as a single escape.
            if (e.unit == "C")
                e.unit =
                    "\xC2\xB0"
                    "C";
            e.decimals = DecimalsOf(data.divisor);
            // An entry that had to take a position id gets no classes and keeps the unit from its
            // page, even if its kind is in the table.
            if (e.id == kind) {
                const KindClass classes = ClassOf(kind);
                e.deviceClass = classes.deviceClass;
                e.stateClass = classes.stateClass;
                if (*classes.unit) e.unit = classes.unit;
            }
            out.push_back(std::move(e));
        }
    }
    // Derived entries come last, so a station entry that already has the name keeps it: a derived
    // "dew" then becomes "dew_".
    for (unsigned i = 0; i < derivedEntries.size(); ++i) {
        const derived::DerivedEntry& d = derivedEntries[i];
        FeedEntry e;
        e.page = kDerivedPage;
        // The key is the index into `derivedEntries`, so whoever looks the entry up again needs
        // the vector in the same order.
        e.key = i;
        e.id = d.kind;
        while (taken.count(e.id)) e.id += "_";
        taken.insert(e.id);
        e.name = d.subtitle.empty() ? d.caption : d.caption + " " + d.subtitle;
        e.unit = d.unit;
        e.decimals = d.decimals;
        // Looked up by kind and not by id, so a derived entry renamed to "dew_" still gets the
        // classes of "dew".
        const KindClass classes = ClassOf(d.kind);
        e.deviceClass = classes.deviceClass;
        e.stateClass = classes.stateClass;
        if (*classes.unit) e.unit = classes.unit;
        out.push_back(std::move(e));
    }
    return out;
}

namespace {

// The same identifiers go into the configs of readings, link and alarms, which is what ties them
// to one device on the receiving side.
QJsonObject Device(const Topics& topics, const std::string& hostName, const std::string& pageUrl) {
    QJsonObject device;
    device.insert(QStringLiteral("identifiers"), QJsonArray{Q(topics.deviceId())});
    device.insert(QStringLiteral("name"), Q("Wiatrownik " + TextToUtf8(hostName)));
    device.insert(QStringLiteral("model"), QStringLiteral("Wiatrownik"));
    device.insert(QStringLiteral("sw_version"), QStringLiteral(WIATROWNIK_VERSION));
    if (!pageUrl.empty()) device.insert(QStringLiteral("configuration_url"), Q(pageUrl));
    return device;
}

}  // namespace

std::string DiscoveryConfig(const FeedEntry& e, const Topics& topics, const std::string& hostName,
                            const std::string& pageUrl) {
    QJsonObject config;
    config.insert(QStringLiteral("name"), Q(e.name));
    config.insert(QStringLiteral("unique_id"), Q(topics.uniqueId(e)));
    config.insert(QStringLiteral("state_topic"), Q(topics.state(e)));
    config.insert(QStringLiteral("availability"),
                  QJsonArray{QJsonObject{{QStringLiteral("topic"), Q(topics.availability(e))}},
                             QJsonObject{{QStringLiteral("topic"), Q(topics.status())}}});
    // With "all", the reading counts as available only while both topics above say so: its own and
    // the common status.
    config.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
    // Empty texts are left out of the config rather than sent as empty values.
    if (!e.unit.empty()) config.insert(QStringLiteral("unit_of_measurement"), Q(e.unit));
    if (!e.deviceClass.empty()) config.insert(QStringLiteral("device_class"), Q(e.deviceClass));
    if (!e.stateClass.empty()) config.insert(QStringLiteral("state_class"), Q(e.stateClass));
    config.insert(QStringLiteral("suggested_display_precision"), e.decimals);
    config.insert(QStringLiteral("device"), Device(topics, hostName, pageUrl));
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

std::string LinkConfig(const Topics& topics, const std::string& hostName,
                       const std::string& pageUrl) {
    QJsonObject config;
    config.insert(QStringLiteral("name"), QStringLiteral("Łącze ze stacją"));
    config.insert(QStringLiteral("unique_id"), Q(topics.uniqueIdPrefix() + "link"));
    config.insert(QStringLiteral("state_topic"), Q(topics.link()));
    // The link topic carries text, while this kind of sensor expects ON or OFF: "ok" becomes ON
    // and anything else OFF.
    config.insert(QStringLiteral("value_template"),
                  QStringLiteral("{{ 'ON' if value == 'ok' else 'OFF' }}"));
    config.insert(QStringLiteral("device_class"), QStringLiteral("connectivity"));
    // The status topic alone decides availability here, so a broken link can still be shown as OFF
    // instead of unavailable.
    config.insert(QStringLiteral("availability_topic"), Q(topics.status()));
    config.insert(QStringLiteral("device"), Device(topics, hostName, pageUrl));
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

std::string AlarmSensorId(const std::string& name) {
    // Diacritics dropped first, so "Mróz" is "mroz" (ł has no decomposition).
    const QString folded = QString::fromStdString(name).normalized(QString::NormalizationForm_D);
    std::string id;
    for (const QChar c : folded) {
        // Decomposition turns "ó" into "o" and a combining accent; skipping the accent leaves the
        // bare letter instead of adding an underscore for it.
        if (c.category() == QChar::Mark_NonSpacing) continue;
        const char16_t u = c == QChar(0x0142) || c == QChar(0x0141) ? u'l' : c.unicode();
        // The range check comes first, so isalnum and the cast see ASCII alone. Other characters
        // become an underscore: "Mróz 2" gives "mroz_2".
        id += u < 0x80 && std::isalnum(static_cast<unsigned char>(u))
                  ? static_cast<char>(std::tolower(static_cast<unsigned char>(u)))
                  : '_';
    }
    // A name that is empty or holds nothing but combining marks still gets a usable id.
    return id.empty() ? std::string("_") : id;
}

std::string AlarmConfig(const AlarmSensor& alarm, const Topics& topics, const std::string& hostName,
                        const std::string& pageUrl) {
    QJsonObject config;
    config.insert(QStringLiteral("name"), QString::fromStdString(alarm.name));
    // The "alarm_" part keeps an alarm apart from the link sensor, whose id adds "link" to the
    // same prefix. The shown name keeps its diacritics; the id is used as given.
    config.insert(QStringLiteral("unique_id"), Q(topics.uniqueIdPrefix() + "alarm_" + alarm.id));
    config.insert(QStringLiteral("state_topic"), Q(topics.alarmState(alarm.id)));
    config.insert(QStringLiteral("device_class"), Q(alarm.deviceClass));
    config.insert(QStringLiteral("availability_topic"), Q(topics.status()));
    config.insert(QStringLiteral("device"), Device(topics, hostName, pageUrl));
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

// An empty result covers several cases alike: an empty payload, text that is not a JSON object, a
// config of another device, or a missing unique_id.
std::string ConfigUniqueId(std::string_view payload, const std::string& device) {
    if (payload.empty()) return {};
    QJsonParseError error{};
    // The byte array borrows the payload without copying it, so the view must stay valid while it
    // is parsed.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(payload.data(), static_cast<qsizetype>(payload.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject config = doc.object();
    // An empty `device` skips the ownership check and accepts any config.
    if (!device.empty()) {
        const QJsonValue ids =
            config.value(QStringLiteral("device")).toObject().value(QStringLiteral("identifiers"));
        const QString own = Q(device);
        // Identifiers may be a single string or a list. For a string, toArray() is empty and the
        // loop does nothing; for a list, one matching element is enough.
        bool ours = ids.isString() && ids.toString() == own;
        for (const QJsonValue& id : ids.toArray())
            ours = ours || (id.isString() && id.toString() == own);
        if (!ours) return {};
    }
    return config.value(QStringLiteral("unique_id")).toString().toStdString();
}

}  // namespace mqtt
