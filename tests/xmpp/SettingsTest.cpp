// The account read from section `Account`, as a table of INI texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "XmppSettings.h"

namespace {

// Writes each INI text in turn to one file in a temporary directory, reads the account back
// through `ReadAccount`, and compares it field by field with what the row expects. The fallback
// server `jabber.org` is an argument of that call, so rows that expect it show the argument being
// used. One row spells the section and some keys in another letter case and still expects them to
// be found. The directory is removed once the table has run.
struct Expected {
    std::string server;
    quint16 port;
    std::string user;
    std::string domain;  // what the session signs in to
    bool tls;
    bool directTls;
    std::string caFile;
    bool allowPlainPassword = false;
    int signInSeconds = 30;
};

TEST(XmppSettings, AccountKeysAndDefaults) {
    struct Case {
        const char* name;
        std::string ini;
        Expected want;
    } cases[] = {
        {"no section: defaults, SRV lookup, TLS",
         "[Main]\nHC12=0\n",
         {"jabber.org", 0, "tarvel", "jabber.org", true, true, ""}},
        {"every key",
         "[account]\nserver=xmpp.example.net\nPORT=5223\nUser=stacja\nDomain=example.net\n"
         "TLS=1\nCAFile=/etc/ssl/own.pem\nAllowPlainPassword=1\nSignInSeconds=12\n",
         {"xmpp.example.net", 5223, "stacja", "example.net", true, true, "/etc/ssl/own.pem", true,
          12}},
        {"5222 with TLS is the STARTTLS port",
         "[Account]\nServer=example.net\nPort=5222\n",
         {"example.net", 5222, "tarvel", "example.net", true, false, ""}},
        {"plain allowed",
         "[Account]\nServer=example.net\nPort=5222\nTLS=0\n",
         {"example.net", 5222, "tarvel", "example.net", false, false, ""}},
        {"port and sign-in time out of range or no number: not set",
         "[Account]\nServer=example.net\nPort=70000\nTLS=x\nSignInSeconds=0\n",
         {"example.net", 0, "tarvel", "example.net", true, true, ""}},
        {"empty server: the default",
         "[Account]\nServer=\nPort=abc\n",
         {"jabber.org", 0, "tarvel", "jabber.org", true, true, ""}},
    };
    // The process id keeps test runs side by side from writing to the same file.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wiatrownik-xs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Konfiguracja.ini").string();
    for (const Case& k : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before `IniFile` opens it.
        std::ofstream(path, std::ios::trunc) << k.ini;
        const XmppAccount a = xmppsettings::ReadAccount(IniFile(path), "jabber.org");
        EXPECT_EQ(a.server, k.want.server) << k.name;
        EXPECT_EQ(a.port, k.want.port) << k.name;
        EXPECT_EQ(a.user, k.want.user) << k.name;
        EXPECT_EQ(a.Domain(), k.want.domain) << k.name;
        EXPECT_EQ(a.tls, k.want.tls) << k.name;
        // Port 0 means that no port was set, and `directTls` is then left uncompared. With a port
        // it counts: 5223 expects true, 5222 expects false.
        if (a.port != 0) {
            EXPECT_EQ(a.directTls, k.want.directTls) << k.name;
        }
        EXPECT_EQ(a.caFile, k.want.caFile) << k.name;
        EXPECT_EQ(a.allowPlainPassword, k.want.allowPlainPassword) << k.name;
        EXPECT_EQ(a.signInSeconds, k.want.signInSeconds) << k.name;
        EXPECT_TRUE(a.password.empty()) << k.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
