// Reading the XMPP account from section `Account`.
#include "XmppSettings.h"

#include "SrvOrder.h"

namespace xmppsettings {

XmppAccount ReadAccount(const IniFile& ini, const std::string& defaultServer) {
    XmppAccount a;
    a.server = ini.readString(kSection, "Server", defaultServer);
    if (a.server.empty()) a.server = defaultServer;
    a.port = static_cast<quint16>(ini.readInteger(kSection, "Port", 0, 1, 65535));
    a.user = ini.readString(kSection, "User", kDefaultUser);
    a.domain = ini.readString(kSection, "Domain", "");
    a.tls = ini.readBool(kSection, "TLS", true);
    a.directTls = a.port != srv::kPlainPort;
    a.caFile = ini.readString(kSection, "CAFile", "");
    a.allowPlainPassword = ini.readBool(kSection, "AllowPlainPassword", false);
    a.signInSeconds = static_cast<int>(
        ini.readInteger(kSection, "SignInSeconds", kDefaultSignInSeconds, 1, kMaxSignInSeconds));
    return a;
}

}  // namespace xmppsettings
