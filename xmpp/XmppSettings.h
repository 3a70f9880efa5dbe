// The XMPP account as section `Account` of the program's settings gives it:
// `Server`, `Port`, `User`, `Domain`, `TLS`, `CAFile`, `AllowPlainPassword`
// and `SignInSeconds` with their defaults.
// The password and the resource are the window's to fill in.
#pragma once

#include <string>

#include "IniFile.h"
#include "Settings.h"
#include "XmppSession.h"

namespace xmppsettings {

inline constexpr const char* kSection = settings::kServer.section;
inline constexpr const char* kDefaultUser = settings::kUser.text;
inline constexpr int kDefaultSignInSeconds = static_cast<int>(settings::kSignInSeconds.number);
inline constexpr int kMaxSignInSeconds = static_cast<int>(settings::kSignInSeconds.max);

// Reads the keys anew on every call (nothing is cached). `Port` missing or
// out of 1..65535 means "not set": the SRV lookup decides. With `TLS`=1 a
// set `Port` of 5222 is the STARTTLS port; any other set port speaks TLS
// from the first byte. `Domain` defaults to the host name of `Server`.
// `SignInSeconds` outside 1..3600 gives 30.
XmppAccount ReadAccount(const IniFile& ini, const std::string& defaultServer);

}  // namespace xmppsettings
