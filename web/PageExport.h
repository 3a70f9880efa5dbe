// The page for a static host: the same cards and charts, fed by the
// station's PubSub items through the XMPP server's WebSocket instead of the
// station's own HTTP. `--export-page DIR` writes it: the HTML, style and
// script from the program's resources, the XMPP library copied from where
// Debian installs it, and config.js from section Publish (never a password).
#pragma once

#include <string>
#include <vector>

#include "IniFile.h"

namespace web {

// Where Debian's libjs-strophe puts the browser's XMPP library.
inline constexpr const char* kStropheFile = "/usr/share/javascript/strophe/strophe.min.js";

struct PageConfig {
    std::string webSocket;           // ws:// or wss:// address of the server's WebSocket
    std::string service;             // the PubSub service's JID (the station's own for PEP)
    std::vector<std::string> nodes;  // one card row per node
    std::string visitorDomain;       // anonymous sign-in there; "" asks for an account
    std::string owner;               // the station's bare JID, "" when no account is set
    int staleSeconds = 180;          // no item for this long: the station is shown as silent
};

// Section Publish of Konfiguracja.ini (and the account's JID from section
// Account); `hostName` names the station in the default node, as MQTT's
// default topic does.
PageConfig ReadPageConfig(const IniFile& ini, const std::string& hostName);

// The text of config.js.
std::string ConfigScript(const PageConfig& config);

// Writes index.html, page.css, page.js, strophe.js and config.js into
// `dir` (made when missing). "" when done, else why not.
std::string ExportPage(const std::string& dir, const PageConfig& config,
                       const std::string& stropheFile = kStropheFile);

}  // namespace web
