// Reading the XMPP account from section `Account`.
#include "XmppSettings.h"

#include "SrvOrder.h"

namespace xmppsettings {

XmppAccount ReadAccount(const IniFile& ini, const std::string& defaultServer) {
    XmppAccount a;
    a.server = ini.readString(kSection, settings::kServer.name, defaultServer);
    // An empty result falls back too, so the server is empty only when defaultServer is.
    if (a.server.empty()) a.server = defaultServer;
    // Not set (0): the SRV lookup decides.
    a.port = static_cast<quint16>(settings::Number(ini, settings::kPort));
    a.user = settings::Text(ini, settings::kUser);
    // An empty value is kept as it is: XmppAccount::Domain() then answers with the server.
    a.domain = settings::Text(ini, settings::kDomain);
    a.tls = settings::Flag(ini, settings::kTls);
    // Needs the port read above; an unset port (0) also gives true here, which counts only once a
    // port is set.
    a.directTls = a.port != srv::kPlainPort;
    a.caFile = settings::Text(ini, settings::kCaFile);
    a.allowPlainPassword = settings::Flag(ini, settings::kAllowPlainPassword);
    a.signInSeconds = static_cast<int>(settings::Number(ini, settings::kSignInSeconds));
    return a;
}

}  // namespace xmppsettings
