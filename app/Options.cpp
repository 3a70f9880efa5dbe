#include "Options.h"

#include <QCommandLineParser>

#ifndef WIATROWNIK_REVISION
#define WIATROWNIK_REVISION "unknown"
#endif

namespace {

// Qt's own window-system options, taken by QApplication from the same
// command line; the parser accepts and then ignores them.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"display", true},         {"geometry", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"style", true},
    {"stylesheet", true},      {"session", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},
};

}  // namespace

std::string VersionLine() {
    return "Wiatrownik ver. 1.1 (revision " WIATROWNIK_REVISION ")";
}

std::string Options::describe() const {
    std::string s;
    if (headless) s += " --headless";
    if (connectSerial) s += " --connect serial";
    if (connectXmpp) s += " --connect xmpp";
    if (serve) s += " --serve";
    if (!remote.empty()) s += " --remote " + remote;
    if (setPassword) s += " --set-password";
    if (setMqttPassword) s += " --set-mqtt-password";
    if (!logFile.empty()) s += " --log-file " + logFile;
    if (!screenshot.empty()) s += " --screenshot " + screenshot;
    if (quitAfterScreenshot) s += " --quit-after-screenshot";
    return s.empty() ? "(none)" : s.substr(1);
}

ParseResult ParseOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Wiatrownik: weather station monitor"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this list of options and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and git revision and exit."));
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("Run without a window and without a display (no window system at all): "
                       "message boxes go to the journal and count as answered with OK, dialogs "
                       "that ask for input count as cancelled. With --connect serial (and "
                       "--serve) this is the station PC's mode."));
    const QCommandLineOption logFile(
        QStringLiteral("log-file"),
        QStringLiteral("Append the journal's lines to <file> too (they always go to standard "
                       "error)."),
        QStringLiteral("file"));
    const QCommandLineOption connect(
        QStringLiteral("connect"),
        QStringLiteral(
            "After the window first shows, connect as the menu does: \"serial\" is "
            "\"Połączenie\" → \"Port szeregowy\" (unattended start beside the station), "
            "\"xmpp\" is \"Połączenie\" → \"XMPP\" (the client role, polling a server copy)."),
        QStringLiteral("way"));
    const QCommandLineOption serve(
        QStringLiteral("serve"),
        QStringLiteral("Once the serial link is up, switch the server on, as a click on "
                       "\"Włącz serwer\" does (with --connect serial: a station PC that serves "
                       "after a reboot)."));
    const QCommandLineOption remote(
        QStringLiteral("remote"),
        QStringLiteral("In the client role, poll the server copy with the full JID <jid>, as if "
                       "picked in the roster window; \"auto\" picks the first server the roster "
                       "window lists, as soon as there is one."),
        QStringLiteral("jid"));
    const QCommandLineOption setPassword(
        QStringLiteral("set-password"),
        QStringLiteral("Read the XMPP account's password (from the terminal without echo, or "
                       "one line of standard input), store it protected as Password of section "
                       "Account in Konfiguracja.ini of the working directory, and exit. Needs "
                       "no display."));
    const QCommandLineOption setMqttPassword(
        QStringLiteral("set-mqtt-password"),
        QStringLiteral("As --set-password, for the MQTT broker: stored as Password of section "
                       "Mqtt."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the main window to <file> a few seconds after start."),
        QStringLiteral("file"));
    const QCommandLineOption screenshotDelay(
        QStringLiteral("screenshot-delay"),
        QStringLiteral("Milliseconds before the --screenshot picture (default 4000)."),
        QStringLiteral("ms"), QStringLiteral("4000"));
    const QCommandLineOption quitAfterScreenshot(
        QStringLiteral("quit-after-screenshot"),
        QStringLiteral("Close the program once the --screenshot picture is saved."));
    for (const auto& o : {help, version, headless, logFile, connect, serve, remote, setPassword,
                          setMqttPassword, screenshot, screenshotDelay, quitAfterScreenshot})
        parser.addOption(o);
    for (const auto& q : kQtOptions) {
        QCommandLineOption o(QString::fromLatin1(q.name));
        if (q.takesValue) o.setValueName(QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    ParseResult r;
    if (!parser.parse(arguments)) {
        r.exitCode = 2;
        r.err = "wiatrownik: " + parser.errorText().toStdString() +
                "\nTry 'wiatrownik --help' for the list of options.\n";
        return r;
    }
    if (parser.isSet(help)) {
        // Without an application object Qt cannot name the program itself.
        r.out = parser.helpText()
                    .replace(QStringLiteral("<executable_name>"), QStringLiteral("wiatrownik"))
                    .toStdString();
        return r;
    }
    if (parser.isSet(version)) {
        r.out = VersionLine() + "\n";
        return r;
    }
    if (!parser.positionalArguments().isEmpty()) {
        r.exitCode = 2;
        r.err = "wiatrownik: unexpected argument '" +
                parser.positionalArguments().constFirst().toStdString() +
                "'\nTry 'wiatrownik --help' for the list of options.\n";
        return r;
    }
    Options o;
    o.headless = parser.isSet(headless);
    o.logFile = parser.value(logFile).toStdString();
    if (parser.isSet(connect)) {
        const QString way = parser.value(connect);
        if (way == QStringLiteral("serial")) {
            o.connectSerial = true;
        } else if (way == QStringLiteral("xmpp")) {
            o.connectXmpp = true;
        } else {
            r.exitCode = 2;
            r.err = "wiatrownik: --connect: unknown way '" + way.toStdString() +
                    "' (known: serial, xmpp)\n";
            return r;
        }
    }
    o.serve = parser.isSet(serve);
    o.remote = parser.value(remote).toStdString();
    if (parser.isSet(remote) &&
        (o.remote.empty() || (o.remote != "auto" && (o.remote.find('@') == std::string::npos ||
                                                     o.remote.find('/') == std::string::npos)))) {
        r.exitCode = 2;
        r.err = "wiatrownik: --remote: not a full JID (user@domain/resource) nor 'auto': '" +
                o.remote + "'\n";
        return r;
    }
    o.setPassword = parser.isSet(setPassword);
    o.setMqttPassword = parser.isSet(setMqttPassword);
    o.screenshot = parser.value(screenshot).toStdString();
    bool ok = false;
    o.screenshotDelayMs = parser.value(screenshotDelay).toInt(&ok);
    if (!ok || o.screenshotDelayMs < 0) {
        r.exitCode = 2;
        r.err = "wiatrownik: --screenshot-delay: not a number of milliseconds '" +
                parser.value(screenshotDelay).toStdString() + "'\n";
        return r;
    }
    o.quitAfterScreenshot = parser.isSet(quitAfterScreenshot);
    o.platformGiven = parser.isSet(QStringLiteral("platform"));
    r.options = o;
    return r;
}

bool NoDisplay(const Options& options) {
    if (options.headless || options.platformGiven) return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
