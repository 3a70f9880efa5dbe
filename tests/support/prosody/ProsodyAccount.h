// The account a copy uses to sign in to the private Prosody in its set-up:
// plain "localhost" for the legacy set-up (with the password allowed over
// the plain link), else the loopback address with
// the domain the certificate names, direct TLS where the set-up has it, and
// the certificate to trust.
#pragma once

#include <string>

#include "ProsodyServer.h"
#include "XmppSession.h"

inline XmppAccount ProsodyAccount(const ProsodyServer& server, const std::string& user,
                                  const std::string& password, const std::string& resource) {
    XmppAccount a;
    a.port = static_cast<quint16>(server.port());
    a.user = user;
    a.password = password;
    a.resource = resource;
    if (server.setup() == ProsodyServer::Setup::PlainLegacy) {
        a.server = "localhost";
        a.tls = false;
        a.allowPlainPassword = true;  // the set-up sends the password in clear
    } else {
        a.server = server.host();
        a.domain = server.domain();
        a.directTls = server.setup() == ProsodyServer::Setup::DirectTls;
        a.caFile = server.certificateFile();
    }
    return a;
}
