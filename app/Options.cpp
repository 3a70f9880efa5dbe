/*
 * Turns the command line into an Options value, or into text to print and an exit code.
 * ParseOptions() declares the options, lets Qt split the arguments, then checks values and
 * combinations in a fixed order and returns at the first complaint, so one run reports one error.
 * Nothing is carried out here: the password, export and screenshot requests are only recorded.
 * NoDisplay() works on the finished Options and the environment, and describe() turns the chosen
 * options back into one line of text.
 */
#include "Options.h"

#include <QCommandLineParser>

#include "UploadSettings.h"

#ifndef WIATROWNIK_REVISION
// VersionLine() joins this to its neighbours as adjacent string literals, so a build that defines
// it must supply a quoted string, not a bare word.
#define WIATROWNIK_REVISION "unknown"
#endif

namespace {

// Qt's own window-system options, taken by QApplication from the same
// command line; the parser accepts and then ignores them.
struct QtOption {
    const char* name;
    // Must match what Qt expects: if an option with a value were marked false, "-platform
    // offscreen" would leave "offscreen" as a positional argument, which ParseOptions() rejects.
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

// The parser's complaint in Polish: an unknown option, or an option
// without its value (Qt's own text is English before any translation can
// be loaded).
std::string ParseError(const QCommandLineParser& parser) {
    // Unknown names come first because they need none of Qt's wording; if there are several, only
    // the first is reported.
    if (!parser.unknownOptionNames().isEmpty())
        return "nieznana opcja '" + parser.unknownOptionNames().constFirst().toStdString() + "'";
    const QString text = parser.errorText();
    // Qt's text is cut from its first quote and loses its final full stop: "Missing value after
    // '--remote'." becomes "brak wartości po '--remote'". Should the wording differ or hold no
    // quote, the last return passes the whole text on instead.
    const qsizetype quote = text.indexOf(QLatin1Char('\''));
    if (text.startsWith(QStringLiteral("Missing value after")) && quote >= 0)
        return "brak wartości po " +
               text.mid(quote).chopped(text.endsWith(QLatin1Char('.')) ? 1 : 0).toStdString();
    return "błędny wiersz poleceń (" + text.toStdString() + ")";
}

}  // namespace

std::string VersionLine() {
    return "Wiatrownik ver. 1.1 (revision " WIATROWNIK_REVISION ")";
}

// Each part is added with a leading space, and substr(1) drops the first one: headless with serve
// gives "--headless --serve". A copy whose headless mode was implied shows --headless too, since
// only the resulting flag is kept. The screenshot delay and a given platform do not appear.
std::string Options::describe() const {
    std::string s;
    if (headless) s += " --headless";
    if (connectSerial) s += " --connect serial";
    if (connectXmpp) s += " --connect xmpp";
    if (serve) s += " --serve";
    if (serveIfAccount) s += " --serve-if-account";
    if (!remote.empty()) s += " --remote " + remote;
    if (!watch.empty()) s += " --watch " + watch;
    if (setPassword) s += " --set-password";
    if (!exportPage.empty()) s += " --export-page " + exportPage;
    if (setMqttPassword) s += " --set-mqtt-password";
    if (!setUploadKey.empty()) s += " --set-upload-key " + setUploadKey;
    if (!logFile.empty()) s += " --log-file " + logFile;
    if (!screenshot.empty()) s += " --screenshot " + screenshot;
    if (quitAfterScreenshot) s += " --quit-after-screenshot";
    return s.empty() ? "(none)" : s.substr(1);
}

// The result takes one of three forms: an error fills err and sets exitCode to 2, help and version
// fill out and leave exitCode at its default, and success fills options. The program name and the
// implied headless mode come from the caller, so no application object is needed and the kind of
// application can be chosen from the result.
ParseResult ParseOptions(const QStringList& arguments, const std::string& program,
                         bool headlessImplied) {
    const std::string prefix = program + ": ";
    const std::string tryHelp = "Lista opcji: '" + program + " --help'.\n";
    QCommandLineParser parser;
    // Qt's own options are customarily written with one dash. In the parser's default mode
    // "-platform" would be read as a cluster of one-letter options, p, l, a and so on, and refused
    // as unknown.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Wiatrownik: monitor stacji pogodowej"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Pokazuje tę listę opcji i kończy pracę."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Pokazuje wersję i rewizję git i kończy pracę."));
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("Praca bez okna i bez ekranu (bez systemu okien): komunikaty trafiają do "
                       "dziennika i liczą się jako zatwierdzone przyciskiem OK, okna dialogowe "
                       "pytające o dane liczą się jako anulowane. Z --connect serial (i --serve) "
                       "jest to tryb komputera przy stacji."));
    const QCommandLineOption logFile(
        QStringLiteral("log-file"),
        QStringLiteral("Dopisuje wiersze dziennika także do pliku <plik> (zawsze trafiają na "
                       "standardowe wyjście błędów)."),
        QStringLiteral("plik"));
    const QCommandLineOption connect(
        QStringLiteral("connect"),
        QStringLiteral("Po pierwszym pokazaniu okna łączy się jak menu: \"serial\" to "
                       "\"Połączenie\" → \"Port szeregowy\" (samodzielny start przy stacji), "
                       "\"xmpp\" to \"Połączenie\" → \"XMPP\" (rola klienta, odpytuje kopię "
                       "serwera)."),
        QStringLiteral("sposób"));
    const QCommandLineOption serve(
        QStringLiteral("serve"),
        QStringLiteral("Gdy łącze szeregowe działa, włącza serwer, jak kliknięcie \"Włącz "
                       "serwer\" (z --connect serial: komputer przy stacji, który serwuje po "
                       "ponownym uruchomieniu)."));
    const QCommandLineOption serveIfAccount(
        QStringLiteral("serve-if-account"),
        QStringLiteral("Jak --serve, gdy konto XMPP jest ustawione (hasło zapisane przez "
                       "--set-password w sekcji Account); bez konta kopia odpytuje stację, "
                       "prowadzi historię, serwuje stronę i MQTT, a w dzienniku raz mówi, że "
                       "XMPP jest wyłączone (tak pracuje usługa komputera przy stacji)."));
    const QCommandLineOption remote(
        QStringLiteral("remote"),
        QStringLiteral("W roli klienta odpytuje kopię serwera o pełnym JID <jid>, jak wybraną w "
                       "oknie rostera; \"auto\" wybiera pierwszy serwer z listy rostera, gdy "
                       "tylko się pojawi."),
        QStringLiteral("jid"));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        QStringLiteral("Z --headless: strażnik kopii serwera o JID <jid> (pełnym albo gołym) na "
                       "innym komputerze. Loguje się kontem z sekcji Account, co WatchSeconds "
                       "sekcji Alarms pyta ją o stan jak klient i pisze do JID-ów z Notify, gdy "
                       "milczy dłużej niż StationLostSeconds i gdy znów odpowiada. Nie otwiera "
                       "portu szeregowego."),
        QStringLiteral("jid"));
    const QCommandLineOption setPassword(
        QStringLiteral("set-password"),
        QStringLiteral("Wczytuje hasło konta XMPP (z terminala bez echa albo jeden wiersz "
                       "standardowego wejścia), zapisuje je w postaci chronionej jako Password w "
                       "sekcji Account pliku Konfiguracja.ini katalogu roboczego i kończy pracę. "
                       "Nie potrzebuje ekranu."));
    const QCommandLineOption setMqttPassword(
        QStringLiteral("set-mqtt-password"),
        QStringLiteral("Jak --set-password, dla brokera MQTT: zapisuje hasło jako Password w "
                       "sekcji Mqtt."));
    const QCommandLineOption exportPage(
        QStringLiteral("export-page"),
        QStringLiteral("Zapisuje w katalogu <katalog> stronę stacji dla zwykłego serwera WWW "
                       "(index.html, styl, skrypt, biblioteka XMPP i config.js z sekcji Publish "
                       "pliku Konfiguracja.ini, bez hasła) i kończy pracę. Strona loguje się do "
                       "serwera XMPP przez WebSocket. Nie potrzebuje ekranu, stacji ani sieci."),
        QStringLiteral("katalog"));
    const QCommandLineOption setUploadKey(
        QStringLiteral("set-upload-key"),
        QStringLiteral("Jak --set-password, dla sieci pogodowej <sieć> (WU, PWSweather, WOW, "
                       "Windy, CWOP): zapisuje klucz jako Key w sekcji Upload.<sieć>."),
        QStringLiteral("sieć"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Zapisuje obraz głównego okna do pliku <plik> kilka sekund po starcie (z "
                       "--connect: gdy na wskaźnikach są już wartości)."),
        QStringLiteral("plik"));
    // The default value makes value() return "4000" when the option is absent, so the number check
    // further down can run unconditionally and complains only about a value the user typed.
    const QCommandLineOption screenshotDelay(
        QStringLiteral("screenshot-delay"),
        QStringLiteral("Milisekundy do obrazu --screenshot (domyślnie 4000)."),
        QStringLiteral("ms"), QStringLiteral("4000"));
    const QCommandLineOption quitAfterScreenshot(
        QStringLiteral("quit-after-screenshot"),
        QStringLiteral("Zamyka program po zapisaniu obrazu --screenshot."));
    // An option declared above takes effect only if it is also in this list: one left out would be
    // refused as unknown on the command line, and isSet() would give false for it.
    for (const auto& o : {help, version, headless, logFile, connect, serve, serveIfAccount, remote,
                          watch, setPassword, setMqttPassword, setUploadKey, exportPage, screenshot,
                          screenshotDelay, quitAfterScreenshot})
        parser.addOption(o);
    for (const auto& q : kQtOptions) {
        QCommandLineOption o(QString::fromLatin1(q.name));
        // A value name is what makes the parser expect a value; without one the option is a plain
        // switch.
        if (q.takesValue) o.setValueName(QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    ParseResult r;
    // parse() only reports failure, whereas QCommandLineParser::process() would print and end the
    // program itself. Because this check precedes help, "--help" together with an unknown option
    // is still an error.
    if (!parser.parse(arguments)) {
        r.exitCode = 2;
        r.err = prefix + ParseError(parser) + "\n" + tryHelp;
        return r;
    }
    // Help and then version are answered before any value is checked, so "--help --connect foo"
    // prints the list and does not complain about "foo".
    if (parser.isSet(help)) {
        // Without an application object Qt can neither name the program
        // itself nor translate its own headings.
        r.out = parser.helpText()
                    .replace(QStringLiteral("<executable_name>"), QString::fromStdString(program))
                    .replace(QStringLiteral("Usage:"), QStringLiteral("Użycie:"))
                    .replace(QStringLiteral("[options]"), QStringLiteral("[opcje]"))
                    .replace(QStringLiteral("Options:"), QStringLiteral("Opcje:"))
                    .toStdString();
        return r;
    }
    if (parser.isSet(version)) {
        r.out = VersionLine() + "\n";
        return r;
    }
    // The program takes no bare arguments, so a forgotten dash, as in "serve" for "--serve", stops
    // the start instead of being ignored.
    if (!parser.positionalArguments().isEmpty()) {
        r.exitCode = 2;
        r.err = prefix + "nieoczekiwany argument '" +
                parser.positionalArguments().constFirst().toStdString() + "'\n" + tryHelp;
        return r;
    }
    Options o;
    o.headless = headlessImplied || parser.isSet(headless);
    o.logFile = parser.value(logFile).toStdString();
    if (parser.isSet(connect)) {
        // For a repeated option value() returns the last one, so "--connect serial --connect xmpp"
        // selects xmpp alone and the two flags are never both set.
        const QString way = parser.value(connect);
        if (way == QStringLiteral("serial")) {
            o.connectSerial = true;
        } else if (way == QStringLiteral("xmpp")) {
            o.connectXmpp = true;
        } else {
            r.exitCode = 2;
            r.err = prefix + "--connect: nieznany sposób '" + way.toStdString() +
                    "' (znane: serial, xmpp)\n";
            return r;
        }
    }
    o.serve = parser.isSet(serve);
    o.serveIfAccount = parser.isSet(serveIfAccount);
    o.remote = parser.value(remote).toStdString();
    // isSet() separates an absent option, which is fine, from one given an empty value, which is
    // not. "auto" passes as it stands; other values need both '@' and '/', so "user@host/res" is
    // accepted and the bare "user@host" is refused.
    if (parser.isSet(remote) &&
        (o.remote.empty() || (o.remote != "auto" && (o.remote.find('@') == std::string::npos ||
                                                     o.remote.find('/') == std::string::npos)))) {
        r.exitCode = 2;
        r.err = prefix + "--remote: to nie pełny JID (użytkownik@domena/zasób) ani 'auto': '" +
                o.remote + "'\n";
        return r;
    }
    o.watch = parser.value(watch).toStdString();
    if (parser.isSet(watch)) {
        // Unlike --remote, a bare JID will do here, but user and domain must not be empty. "@host"
        // fails on at == 0; "user@" has at 4 and size 5, so at + 1 reaches the end; "user@/res"
        // fails on the slash. The size test must stay ahead of the index, which relies on it to
        // remain inside the string.
        const std::size_t at = o.watch.find('@');
        // Empty means no objection. The tests form one else-if chain, so the JID's form is
        // reported before a missing --headless, and that before a clash with another connection
        // option. This block must follow the lines that fill headless, connect, serve and remote,
        // because it reads them from o.
        std::string why;
        if (at == std::string::npos || at == 0 || at + 1 >= o.watch.size() ||
            o.watch[at + 1] == '/')
            why = "to nie JID (użytkownik@domena albo użytkownik@domena/zasób): '" + o.watch + "'";
        else if (!o.headless)
            why = "tylko z --headless (strażnik pracuje bez okna)";
        else if (o.connectSerial || o.connectXmpp || o.serve || o.serveIfAccount ||
                 !o.remote.empty())
            why = "nie łączy się z --connect, --serve, --serve-if-account ani --remote";
        if (!why.empty()) {
            r.exitCode = 2;
            r.err = prefix + "--watch: " + why + "\n";
            return r;
        }
    }
    o.setPassword = parser.isSet(setPassword);
    o.setMqttPassword = parser.isSet(setMqttPassword);
    o.exportPage = parser.value(exportPage).toStdString();
    // An absent option also gives an empty string, so isSet() is needed to refuse only an
    // explicitly empty directory, as in "--export-page=".
    if (parser.isSet(exportPage) && o.exportPage.empty()) {
        r.exitCode = 2;
        r.err = prefix + "--export-page: brak katalogu\n" + tryHelp;
        return r;
    }
    if (parser.isSet(setUploadKey)) {
        const std::optional<upload::Network> network =
            upload::NetworkNamed(parser.value(setUploadKey).toStdString());
        if (!network) {
            r.exitCode = 2;
            r.err = prefix + "--set-upload-key: nieznana sieć '" +
                    parser.value(setUploadKey).toStdString() +
                    "' (znane: WU, PWSweather, WOW, Windy, CWOP)\n";
            return r;
        }
        // Keeps the name from the network's own entry, not the text as typed, so later users of
        // the option see a single spelling.
        o.setUploadKey = upload::InfoOf(*network).name;
    }
    o.screenshot = parser.value(screenshot).toStdString();
    bool ok = false;
    o.screenshotDelayMs = parser.value(screenshotDelay).toInt(&ok);
    // toInt() clears ok for an empty value, for trailing text such as "4s" and for a number too
    // large for int. Zero is accepted; "--screenshot-delay=-5" converts but is refused as
    // negative.
    if (!ok || o.screenshotDelayMs < 0) {
        r.exitCode = 2;
        r.err = prefix + "--screenshot-delay: to nie liczba milisekund '" +
                parser.value(screenshotDelay).toStdString() + "'\n";
        return r;
    }
    o.quitAfterScreenshot = parser.isSet(quitAfterScreenshot);
    // Looked up by name because the Qt options are made in a loop and have no variables here. It
    // depends on the "platform" entry in kQtOptions: without that entry the option would be
    // refused as unknown.
    o.platformGiven = parser.isSet(QStringLiteral("platform"));
    // Set only after all checks have passed, so the early returns above leave options untouched
    // and a caller cannot pick up a half-filled set.
    r.options = o;
    return r;
}

// True only when a window is wanted and nothing says where to show it. Headless mode or an
// explicit platform option settles the question at once. Otherwise one non-empty variable is
// enough for false, for example DISPLAY=":0" or QT_QPA_PLATFORM="offscreen"; a variable that is
// set but empty counts as unset. It does not try to reach the display.
bool NoDisplay(const Options& options) {
    if (options.headless || options.platformGiven) return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
