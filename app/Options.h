// The command line, read before the window system is set up, so --help,
// --version and a bad option need no display.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

struct Options {
    bool headless = false;
    std::string logFile;           // "" for standard error only
    bool connectSerial = false;    // --connect serial
    bool connectXmpp = false;      // --connect xmpp: the client role
    bool serve = false;            // --serve: the server role once the serial link is up
    bool serveIfAccount = false;   // --serve-if-account: --serve when an XMPP account is set
    std::string remote;            // --remote JID, "auto" for the first server listed
    std::string watch;             // --watch JID: a watcher of that serving copy
    bool setPassword = false;      // --set-password: store the password and exit
    bool setMqttPassword = false;  // --set-mqtt-password: the same for the MQTT broker
    std::string exportPage;        // --export-page DIR: write the page for a static host and exit
    std::string setUploadKey;      // --set-upload-key NETWORK: the same for a weather network
    std::string screenshot;        // "" for none
    int screenshotDelayMs = 4000;
    bool quitAfterScreenshot = false;
    bool platformGiven = false;  // Qt's own -platform was on the command line

    // The options for the journal's start line (never a secret).
    std::string describe() const;
};

struct ParseResult {
    std::optional<Options> options;  // set when the program should start
    int exitCode = 0;                // otherwise: exit with this code ...
    std::string out;                 // ... after printing this to standard output
    std::string err;                 // ... and this to standard error
};

// `arguments` as from argv, the program name first. `program` names the
// program in its messages and its help; `headlessImplied` is the station
// program's: it never has a window, so --headless is taken as given.
ParseResult ParseOptions(const QStringList& arguments, const std::string& program = "wiatrownik",
                         bool headlessImplied = false);

// "Wiatrownik ver. 1.1 (revision <git describe>)".
std::string VersionLine();

// True when neither an X server nor a Wayland compositor is named and Qt's
// platform was not chosen: a window could never open.
bool NoDisplay(const Options& options);
