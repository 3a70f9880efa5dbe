#include "Discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "TextCodec.h"

#ifndef WIATROWNIK_VERSION
#define WIATROWNIK_VERSION "1.1"
#endif

namespace mqtt {

namespace {

// `%.6g`'s text of the number whose shortest scientific form is [from,
// to) ("-2.15e+01"), written to `out` (room for 16): its end, or nullptr
// when that form has more than six digits.
char* GeneralFromShortest(const char* from, const char* to, char* out) {
    const char* e = std::find(from, to, 'e');
    if (e == to) return nullptr;
    if (*from == '-') *out++ = *from++;
    char digits[12];
    int n = 0;
    for (const char* c = from; c != e; ++c) {
        if (*c == '.') continue;
        if (n == 7) return nullptr;
        digits[n++] = *c;
    }
    while (n > 1 && digits[n - 1] == '0') --n;
    if (n == 0 || n > 6) return nullptr;
    int exponent = 0;
    const char* x = e + 1;
    if (x != to && *x == '+') ++x;
    if (std::from_chars(x, to, exponent).ec != std::errc()) return nullptr;
    if (exponent < -4 || exponent >= 6) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            out = std::copy(digits + 1, digits + n, out);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -exponent - 1, '0');
        return std::copy(digits, digits + n, out);
    }
    const int whole = exponent + 1;  // digits before the point
    if (n <= whole) return std::fill_n(std::copy(digits, digits + n, out), whole - n, '0');
    out = std::copy(digits, digits + whole, out);
    *out++ = '.';
    return std::copy(digits + whole, digits + n, out);
}

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string PositionId(unsigned page, unsigned key) {
    std::string id = "p";
    id += std::to_string(page + 1);
    id += 'e';
    id += std::to_string(key + 1);
    return id;
}

}  // namespace

std::string DeviceClassFor(const std::string& kind) {
    if (kind == "temp") return "temperature";
    if (kind == "humi") return "humidity";
    if (kind == "press" || kind == "pres") return "pressure";
    if (kind == "wind") return "wind_speed";
    return {};
}

std::vector<FeedEntry> PlanEntries(const PageMaps& pages) {
    std::vector<FeedEntry> out;
    std::set<std::string> taken;
    for (unsigned p = 0; p < pages.size(); ++p) {
        for (const auto& [key, data] : pages[p].entries) {
            FeedEntry e;
            e.page = p;
            e.key = key;
            const std::string kind = Trim(data.kind);
            e.id = IsPlainName(kind) && !taken.count(kind) ? kind : PositionId(p, key);
            // A kind spelled like a position id may have taken this one.
            while (taken.count(e.id)) e.id += "_";
            taken.insert(e.id);
            e.name = TextToUtf8(Trim(data.title));
            if (e.name.empty()) e.name = e.id;
            e.unit = TextToUtf8(Trim(data.unit));
            if (e.unit == "C")
                e.unit =
                    "\xC2\xB0"
                    "C";
            e.deviceClass = e.id == kind ? DeviceClassFor(kind) : std::string();
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::string StateText(float value) {
    std::array<char, 48> buf{};
    char* const end = buf.data() + buf.size();
    if (std::isnormal(value) || value == 0) {
        // The shortest digits that read back as the value are much cheaper
        // to find than a rounding to six. When there are six or fewer they
        // are also that rounding: a normal float's step is under an eighth of
        // the sixth digit's, so no other six-digit number lies as near.
        const auto r = std::to_chars(buf.data(), end, value, std::chars_format::scientific);
        std::array<char, 16> text{};
        if (r.ec == std::errc())
            if (char* stop = GeneralFromShortest(buf.data(), r.ptr, text.data()))
                return std::string(text.data(), stop);
    }
    const auto r = std::to_chars(buf.data(), end, value, std::chars_format::general, 6);
    return std::string(buf.data(), r.ptr);
}

std::string DiscoveryConfig(const FeedEntry& e, const Topics& topics, const std::string& hostName) {
    QJsonObject device;
    device.insert(QStringLiteral("identifiers"), QJsonArray{Q(topics.deviceId())});
    device.insert(QStringLiteral("name"), Q("Wiatrownik " + TextToUtf8(hostName)));
    device.insert(QStringLiteral("model"), QStringLiteral("Wiatrownik"));
    device.insert(QStringLiteral("sw_version"), QStringLiteral(WIATROWNIK_VERSION));

    QJsonObject config;
    config.insert(QStringLiteral("name"), Q(e.name));
    config.insert(QStringLiteral("unique_id"), Q(topics.uniqueId(e)));
    config.insert(QStringLiteral("state_topic"), Q(topics.state(e)));
    config.insert(QStringLiteral("availability"),
                  QJsonArray{QJsonObject{{QStringLiteral("topic"), Q(topics.availability(e))}},
                             QJsonObject{{QStringLiteral("topic"), Q(topics.status())}}});
    config.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
    if (!e.unit.empty()) config.insert(QStringLiteral("unit_of_measurement"), Q(e.unit));
    if (!e.deviceClass.empty()) {
        config.insert(QStringLiteral("device_class"), Q(e.deviceClass));
        config.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
    }
    config.insert(QStringLiteral("device"), device);
    return QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
}

std::string ConfigUniqueId(const std::string& payload) {
    if (payload.empty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(payload.data(), static_cast<qsizetype>(payload.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object().value(QStringLiteral("unique_id")).toString().toStdString();
}

}  // namespace mqtt
