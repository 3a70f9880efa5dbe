/*
 * Builds the text sent to the weather networks from an Observation: URL query strings, an APRS
 * login line and an APRS weather packet. The query builders put identity and time first through
 * Append, which encodes each value, then hand a field table to AppendFields, which drops the empty
 * ones. The packet is positional instead: wind and temperature hold their place with dots, while
 * rain, humidity and pressure are left out when absent.
 */
#include "Requests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace upload {

namespace {

struct Field {
    const char* name;
    std::optional<double> value;
    int decimals;
};

// Only the value is encoded, so names must already be plain. The query has to start empty, or the
// first pair gets a separator.
void Append(std::string& query, const char* name, const std::string& value) {
    if (!query.empty()) query += '&';
    query += name;
    query += '=';
    query += QueryEncoded(value);
}

// An empty field loses its whole pair; a zero in its place would read as a measurement.
void AppendFields(std::string& query, const std::vector<Field>& fields) {
    for (const Field& f : fields)
        if (f.value && std::isfinite(*f.value)) Append(query, f.name, Fixed(*f.value, f.decimals));
}

// Carries an empty value through a conversion, so callers need no test of their own.
template <typename F>
std::optional<double> Map(const std::optional<double>& v, F f) {
    if (!v) return std::nullopt;
    return f(*v);
}

// "ddmm.mm" (or "dddmm.mm") and the hemisphere letter.
std::string AprsCoordinate(double degrees, int width, char positive, char negative) {
    // Counting in hundredths of a minute, 6000 to the degree, lets rounding carry: 59.99999 gives
    // 360000 and prints as 6000.00, not 5960.00.
    const long hundredths = std::lround(std::fabs(degrees) * 6000.0);
    char text[64];
    std::snprintf(text, sizeof text, "%0*ld%02ld.%02ld%c", width, hundredths / 6000,
                  (hundredths % 6000) / 100, hundredths % 100, degrees < 0 ? negative : positive);
    return text;
}

// Three characters of an APRS weather field ("..." when there is none).
std::string Three(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return "...";
    char text[64];
    // The width includes the sign: 7 becomes 007 and -5 becomes -05.
    std::snprintf(text, sizeof text, "%03ld", std::lround(*v));
    return text;
}

}  // namespace

std::string QueryEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes above 127 still give valid indexes into hex.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            // A real plus sign becomes %2B below, so the two stay distinct.
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string ImperialQuery(Network network, const Observation& o, const std::string& stationId,
                          const std::string& key, const QDateTime& utc) {
    std::string q;
    // Any network but WOW gets the ID and PASSWORD names and the action pair.
    const bool wow = network == Network::WOW;
    Append(q, wow ? "siteid" : "ID", stationId);
    Append(q, wow ? "siteAuthenticationKey" : "PASSWORD", key);
    if (!wow) Append(q, "action", "updateraw");
    Append(q, "dateutc", utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
    AppendFields(q, {
                        {"tempf", Map(o.temperatureC, Fahrenheit), 1},
                        {"humidity", o.humidity, 0},
                        {"dewptf", Map(o.dewPointC, Fahrenheit), 1},
                        {"baromin", Map(o.seaLevelHpa, InchesOfMercury), 2},
                        {"windspeedmph", Map(o.windMs, Mph), 1},
                        {"windgustmph", Map(o.gustMs, Mph), 1},
                        {"winddir", o.windDir, 0},
                        {"rainin", Map(o.rainHourMm, Inches), 2},
                        {"dailyrainin", Map(o.rainDayMm, Inches), 2},
                    });
    Append(q, "softwaretype", kSoftware);
    return q;
}

std::string WindyQuery(const Observation& o, const std::string& stationId, const QDateTime& utc) {
    std::string q;
    Append(q, "id", stationId);
    Append(q, "time", utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString());
    // Values stay in SI units; only pressure changes, from hPa to Pa, so 1013.2 goes out as
    // 101320.
    AppendFields(q, {
                        {"temp", o.temperatureC, 1},
                        {"humidity", o.humidity, 0},
                        {"dewpoint", o.dewPointC, 1},
                        {"pressure", Map(o.seaLevelHpa, [](double hpa) { return hpa * 100; }), 0},
                        {"wind", o.windMs, 1},
                        {"gust", o.gustMs, 1},
                        {"winddir", o.windDir, 0},
                        {"precip", o.rainHourMm, 1},
                    });
    return q;
}

// APRS-IS takes -1 as a login without verification. The text carries no line ending.
std::string AprsLogin(const std::string& callsign, const std::string& passcode) {
    return "user " + callsign + " pass " + (passcode.empty() ? std::string("-1") : passcode) +
           " vers " + kSoftware;
}

std::string AprsPacket(const Observation& o, const std::string& callsign, double latitude,
                       double longitude, const QDateTime& utc) {
    // Rounding a non-finite coordinate has no defined result, so the caller gets an empty string
    // instead of a packet.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return {};
    std::string p = callsign + ">APRS,TCPIP*:@" +
                    utc.toUTC().toString(QStringLiteral("ddHHmm")).toStdString() + "z" +
                    AprsCoordinate(latitude, 2, 'N', 'S') + "/" +
                    AprsCoordinate(longitude, 3, 'E', 'W') + "_";
    // Wind from 270 degrees at 10 m/s, no gust and 20 °C give 270/022g...t068.
    p += Three(o.windDir) + "/" + Three(Map(o.windMs, Mph)) + "g" + Three(Map(o.gustMs, Mph)) +
         "t" + Three(Map(o.temperatureC, Fahrenheit));
    // Rain in hundredths of an inch: the last hour (r), the last 24 hours
    // (p), since midnight (P).
    const auto hundredths = [](double mm) { return Inches(mm) * 100; };
    // 2.54 mm is a tenth of an inch, sent as r010.
    if (o.rainHourMm) p += "r" + Three(Map(o.rainHourMm, hundredths));
    if (o.rain24hMm) p += "p" + Three(Map(o.rain24hMm, hundredths));
    if (o.rainDayMm) p += "P" + Three(Map(o.rainDayMm, hundredths));
    if (o.humidity) {
        // Two digits, 00 standing for 100 %.
        const long h = std::clamp(std::lround(*o.humidity), 1L, 100L);
        char text[64];
        // The remainder turns 100 into 00; the lower limit of 1 above keeps a reading of 0 from
        // printing the same.
        std::snprintf(text, sizeof text, "h%02ld", h % 100);
        p += text;
    }
    // Tenths of a hectopascal, padded to five digits: 998.4 becomes b09984.
    if (o.seaLevelHpa) {
        char text[64];
        std::snprintf(text, sizeof text, "b%05ld", std::lround(*o.seaLevelHpa * 10));
        p += text;
    }
    return p;
}

}  // namespace upload
