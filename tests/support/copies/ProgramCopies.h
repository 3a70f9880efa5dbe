// Copies of the program for end-to-end tests. WriteAccount gives a working
// directory the Konfiguracja.ini of an account on the test Prosody, its
// password protected under the key of a configuration home of the test's
// own; ServerCopy runs the real program there as a serving copy
// (--headless --connect serial --serve) and gathers its journal from the
// event loop.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <fstream>
#include <string>

#include "PasswordStore.h"
#include "ProgramCopy.h"
#include "ProsodyServer.h"
#include "WaitUntil.h"

namespace copies {

// Konfiguracja.ini in `dir` for `user` on `server`; with `tls` the
// connection is encrypted and the server's own certificate trusted (a server
// set up for TLS); `extra` is appended as it stands (more sections). Sets
// XDG_CONFIG_HOME to `configHome` for the copy in the test process.
inline void WriteAccount(const QString& dir, const ProsodyServer& server, const std::string& user,
                         const std::string& password, const QString& configHome,
                         const std::string& extra = {}, bool tls = false) {
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const secret::SecretResult sealed = secret::PasswordStore().protect(password);
    ASSERT_TRUE(sealed.ok()) << sealed.message;
    std::ofstream ini(QDir(dir).filePath("Konfiguracja.ini").toStdString());
    ini << "[Account]\nServer=localhost\nTLS=" << (tls ? 1 : 0) << "\nPort=" << server.port()
        << "\nUser=" << user << "\nPassword=" << sealed.value << "\n";
    if (server.setup() != ProsodyServer::Setup::PlainLegacy)
        ini << "CAFile=" << server.certificateFile() << "\n";
    else
        ini << "AllowPlainPassword=1\n";  // that set-up takes the password in clear
    ini << extra;
    // Copies that do not test the web page serve none, so parallel tests
    // never meet on its port.
    if (extra.find("[Web]") == std::string::npos) ini << "\n[Web]\nEnabled=0\n";
}

// The program at `binary` serving the station on `port` from `dir`.
class ServerCopy : public ProgramCopy {
  public:
    ServerCopy(const QString& binary, const QString& dir, const QString& configHome,
               const std::string& port)
        : ProgramCopy(binary, dir, configHome, port,
                      {"--headless", "--connect", "serial", "--serve"}) {}
};

}  // namespace copies
