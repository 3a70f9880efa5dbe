// Each network's request for one observation, as plain text: the query
// of Weather Underground's upload protocol (which PWSweather and Met
// Office WOW take too, with their own names of the identity), that of
// Windy's station API v2, and the APRS-IS login line and weather packet
// for CWOP. A field without a value is left out, never sent as 0.
#pragma once

#include <QDateTime>
#include <string>

#include "Observation.h"
#include "UploadSettings.h"

namespace upload {

// "Wiatrownik 1.1": the program as the networks' softwaretype and the
// APRS-IS login name it.
inline constexpr const char* kSoftware = "Wiatrownik 1.1";

// `text` for a query: letters, digits and -._~ as they are, a space as
// "+", every other byte as %XX.
std::string QueryEncoded(const std::string& text);

// The query (without "?") of WU, PWSweather or WOW at `utc`: the identity
// first (ID and PASSWORD, or WOW's siteid and siteAuthenticationKey),
// dateutc, the fields in imperial units, softwaretype; WU's and
// PWSweather's also carry action=updateraw.
std::string ImperialQuery(Network network, const Observation& o, const std::string& stationId,
                          const std::string& key, const QDateTime& utc);

// Windy's query: the station's id, the time and the fields in SI units;
// the key goes in the Authorization header, never in the query.
std::string WindyQuery(const Observation& o, const std::string& stationId, const QDateTime& utc);

// "user ID pass -1 vers Wiatrownik 1.1" (the passcode instead of -1 when
// there is one), without a line end.
std::string AprsLogin(const std::string& callsign, const std::string& passcode);

// The APRS weather report in the position-with-timestamp form, without a
// line end: "ID>APRS,TCPIP*:@DDHHMMzDDMM.mmN/DDDMM.mmE_ccc/sssgggtTTT"
// then r, P, h and b where the observation has them. Empty without a
// place.
std::string AprsPacket(const Observation& o, const std::string& callsign, double latitude,
                       double longitude, const QDateTime& utc);

}  // namespace upload
