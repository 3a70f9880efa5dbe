#include "StationProgram.h"

#include <unistd.h>

#include <QDir>
#include <QSysInfo>
#include <QTimer>
#include <cstdio>

#include "CoreApplication.h"
#include "Feeds.h"
#include "IniFile.h"
#include "Journal.h"
#include "Notifier.h"
#include "PageExport.h"
#include "PasswordStore.h"
#include "PosixComPort.h"
#include "Program.h"
#include "ProgramStop.h"
#include "QuitSignals.h"
#include "ServiceNotify.h"
#include "Settings.h"
#include "StationService.h"
#include "UploadSettings.h"
#include "WatchProgram.h"

StartOutcome ReadCommandLine(int argc, char** argv, const std::string& program,
                             bool headlessImplied) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const ParseResult parsed = ParseOptions(arguments, program, headlessImplied);
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    return {parsed.options, parsed.exitCode};
}

std::optional<int> RunStartCommands(const Options& options, const std::string& program) {
    if (!options.logFile.empty()) {
        std::string error;
        if (!journal::program().openFile(options.logFile, error)) {
            std::fprintf(stderr, "%s: --log-file: nie można otworzyć %s\n", program.c_str(),
                         error.c_str());
            return kExitBadStart;
        }
    }
    if (options.setPassword || options.setMqttPassword || !options.setUploadKey.empty()) {
        const settings::Key& key =
            options.setPassword ? settings::kPassword
            : options.setMqttPassword
                ? settings::kMqttPassword
                : upload::KeyEntry(*upload::NetworkNamed(options.setUploadKey));
        const secret::CommandOutcome set =
            secret::SetPasswordCommand(QDir::currentPath().toStdString(), STDIN_FILENO,
                                       STDERR_FILENO, secret::PasswordStore(), key);
        if (!set.message.empty())
            std::fprintf(set.exitCode == 0 ? stdout : stderr, "%s\n", set.message.c_str());
        return set.exitCode;
    }
    if (!options.exportPage.empty()) {
        const web::PageConfig config =
            web::ReadPageConfig(IniFile(settings::PathOf(settings::File::Program)),
                                QSysInfo::machineHostName().toStdString());
        const std::string error = web::ExportPage(options.exportPage, config);
        if (!error.empty()) {
            std::fprintf(stderr, "%s: --export-page: %s\n", program.c_str(), error.c_str());
            return 1;
        }
        std::printf("Strona zapisana w %s\n", options.exportPage.c_str());
        return 0;
    }
    // Qt's own poll loop rather than GLib's: it wakes the program once for
    // each thing that happened, where GLib's wakes it again whenever a
    // watched descriptor is added or dropped (the serial line is dropped
    // from the watch while a reply is on the wire).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    return std::nullopt;
}

int RunStation(int argc, char** argv, const Options& given, const std::string& program) {
    if (!given.watch.empty()) return RunWatcher(argc, argv, given, program);
    // Whether the station is served over XMPP follows section Account: a
    // serving copy without an account could only fail on every sign-in.
    Options options = given;
    const bool account = HasXmppAccount(IniFile(kConfigFile));
    if (options.serve && !account) {
        std::fprintf(stderr,
                     "%s: --serve: brak konta XMPP (w sekcji Account pliku Konfiguracja.ini nie ma "
                     "hasła zapisanego przez '%s --set-password'); bez XMPP uruchom bez --serve\n",
                     program.c_str(), program.c_str());
        return kExitBadStart;
    }
    options.serve = options.serve || (options.serveIfAccount && account);

    TCoreApplication app(argc, argv);
    TCoreApplication::setApplicationName(QStringLiteral("Wiatrownik ver. 1.1"));
    LogStart(options);
    if (!options.serve && !options.connectXmpp)
        journal::log(journal::Level::Notice,
                     account ? "XMPP wyłączone: bez --serve stacja nie jest serwowana innym kopiom"
                             : "XMPP wyłączone: brak konta (hasła w sekcji Account); stacja jest "
                               "odpytywana, historia, strona i MQTT działają bez XMPP");
    ProgramObjects objects;
    JournalNotifier notifier;
    app.setNotifier(&notifier);
    PosixComPort serial;
    StationService service(objects, serial, notifier);
    SetUpUnattended(service, options);
    Feeds feeds(service, options);
    ServiceNotify notify(service);
    const auto stopSteps = [&service, &feeds] {
        service.shutDown();
        feeds.stop();
    };
    // The serving unit: a refused password does not get better by starting
    // again, so the program ends with a status the unit does not restart on.
    int exitCode = 0;
    if (options.serve) StopOnRefusedPassword(service.session(), exitCode, stopSteps);
    ProgramStop stop(stopSteps);
    QuitOnSignals([&stop] { stop.requested(); });
    // The station is asked at once (an idle link sends the first command
    // straight away); its answer is read in the loop, once the data maps
    // are there to decode it.
    if (options.connectSerial) service.openSerial();
    service.loadPageMaps();
    if (options.connectXmpp) QTimer::singleShot(0, &service, [&service] { service.startClient(); });
    const int code = TCoreApplication::exec();
    journal::log("stopped");
    if (exitCode != 0) return exitCode;
    return service.settingsLost() ? kExitStopFailed : code;
}
