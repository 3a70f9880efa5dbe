// The XMPP resource under which a copy signs in: its role word, then the
// host name, the serial port and radio channel of a copy that holds the
// link, and the start time of a client, joined by "/". A piece with no text
// is left out, so the resource never has an empty piece or an extra slash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QObject;

namespace remote {

struct ResourceParts {
    bool serialMode = false;     // `SerialMode` ticked
    bool xmppMode = false;       // `XMPPMode` ticked: the client role
    std::string port;            // the serial port's name, e.g. "/dev/ttyUSB0"
    std::string channelLabel;    // "C000", or "C" and the radio channel
    std::int64_t startTime = 0;  // seconds since 1970, for the client
    // Signed in only to send alarms: "Stacja", never "Serwer".
    bool alarmsOnly = false;
};

// Finds the local machine's canonical host name; empty when there is none.
using HostNameLookup = std::string (*)();

// The system's host name resolved to its canonical name (getaddrinfo with
// AI_CANONNAME); empty when either step fails. Resolving may ask the name
// service, so it can take a while when that is slow: the window thread uses
// LookUpHostName instead.
std::string CanonicalHostName();

// Runs `lookup` on a thread of its own and hands its result to `done` on
// the thread of `context`, from that thread's event loop. When `context` is
// destroyed first, `done` is never called.
void LookUpHostName(QObject* context, std::function<void(const std::string&)> done,
                    HostNameLookup lookup = CanonicalHostName);

// The port's own file name without any directory: "ttyUSB0" for
// "/dev/ttyUSB0", the link's name for a by-id or other link path.
std::string PortPiece(std::string_view port);

// `hostName` is the machine's name as looked up (LookUpHostName), empty
// when none was found.
std::string BuildResource(const ResourceParts& parts, std::string_view hostName);

}  // namespace remote
