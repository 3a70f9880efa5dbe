// Program start: the options (read before the window system, so --help and
// --version need no display), the journal, the program-wide objects, the
// application (Qt Core alone with --headless), the station service, the
// windows in their order, then the event loop.
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "Application.h"
#include "CoreApplication.h"
#include "Feeds.h"
#include "Journal.h"
#include "Options.h"
#include "PasswordStore.h"
#include "PolishUi.h"
#include "PosixComPort.h"
#include "Program.h"
#include "ProgramStop.h"
#include "QuitSignals.h"
#include "ServiceNotify.h"
#include "StationService.h"
#include "Unit1.h"

namespace {

constexpr qint64 kScreenshotWaitMs = 30000;
// EX_CONFIG: the serving unit's RestartPreventExitStatus.
constexpr int kExitSignInRefused = 78;
// The stop could not store the port's settings: the journal has the line.
constexpr int kExitStopFailed = 1;

bool AnyReading(const Readings& readings) {
    for (const PageReadings& page : readings)
        for (const Reading& r : page)
            if (r.present) return true;
    return false;
}

// The journal's first line of a run.
void LogStart(const Options& options) {
    journal::log(VersionLine() + " started in " + QDir::currentPath().toStdString() +
                 ", options: " + options.describe());
}

// Unattended use as the options ask for it.
void SetUpUnattended(StationService& service, const Options& options) {
    service.setUnattended(options.connectSerial || options.serve);
    service.setServeWhenLinked(options.serve);
    service.setXmppReconnect(options.connectSerial || options.connectXmpp || options.serve);
    service.setRemoteChoice(options.remote);
}

// A station PC with no one in front of it: the service on Qt Core alone,
// no window system, no widget; every message is a journal line.
int RunHeadless(int argc, char** argv, ProgramObjects& program, const Options& options) {
    TCoreApplication app(argc, argv);
    TCoreApplication::setApplicationName(QStringLiteral("Wiatrownik ver. 1.1"));
    LogStart(options);
    JournalNotifier notifier;
    app.setNotifier(&notifier);
    PosixComPort serial;
    StationService service(program, serial, notifier);
    SetUpUnattended(service, options);
    Feeds feeds(service, options);
    ServiceNotify notify(service);
    // The serving unit: a refused password does not get better by starting
    // again, so the program ends with a status the unit does not restart on.
    int exitCode = 0;
    if (options.serve) {
        QObject::connect(&service.session(), &XmppSession::signInRefused, &service,
                         [&service, &feeds, &exitCode] {
                             journal::log(journal::Level::Error,
                                          "the XMPP server refused the account's password: "
                                          "stopping (status " +
                                              std::to_string(kExitSignInRefused) + ")");
                             exitCode = kExitSignInRefused;
                             QTimer::singleShot(0, &service, [&service, &feeds] {
                                 service.shutDown();
                                 feeds.stop();
                                 QCoreApplication::quit();
                             });
                         });
    }
    ProgramStop stop([&service, &feeds] {
        service.shutDown();
        feeds.stop();
    });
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

// The desktop: the service with the main window as its view.
int RunWindow(int argc, char** argv, ProgramObjects& program, const Options& options) {
    TApplication app(argc, argv);
    // The classic style matches the program's bevelled panels and framed
    // gauges; -style or QT_STYLE_OVERRIDE still choose another.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") &&
        !TApplication::arguments().contains(QStringLiteral("-style")))
        TApplication::setStyle(QStringLiteral("Windows"));
    TApplication::setApplicationName(QStringLiteral("Wiatrownik ver. 1.1"));
    // No display name: the toolkit would append it to every window title,
    // and the message boxes' captions are to stand as they are.
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/wiatrownik.png")));
    UseLiberationFonts();
    const bool translated = UsePolishTranslation(app);
    LogStart(options);
    if (!translated)
        journal::log(journal::Level::Notice,
                     "Qt's Polish translation (qtbase_pl.qm, package qt6-translations-l10n) is "
                     "not installed: Qt's own texts stay English");

    QtDialogs dialogs;
    app.setDialogs(&dialogs);
    PosixComPort serial;
    StationService service(program, serial, dialogs);
    SetUpUnattended(service, options);
    Feeds feeds(service, options);
    ServiceNotify notify(service);
    // The station is asked before the window is made, shown and painted:
    // the port opens now and an idle link sends its first command at once;
    // the window shows the link as it finds it, and builds its pages (as on
    // the first activation) before the loop reads the answer.
    if (options.connectSerial) service.openSerial();
    TForm1 form(service, dialogs);
    if (mqtt::MqttPublisher* feed = feeds.mqtt()) form.showMqtt(*feed);
    if (options.connectSerial) form.FormActivate();
    form.show();
    // The service stops before the window closes, so the close finds it
    // done and no step of the stop can open a box.
    ProgramStop stop([&service, &feeds, &form] {
        service.shutDown();
        feeds.stop();
        EndProgram(form);
    });
    QuitOnSignals([&stop] { stop.requested(); });
    // Ask for the focus: without a window manager (a bare X server) nobody
    // else activates the window, and its first activation builds the pages.
    form.activateWindow();
    if (options.connectXmpp) {
        // Pages first, as on the first activation, so the values have
        // somewhere to go even when no window manager ever activates us.
        QTimer::singleShot(0, &form, [&form] {
            form.FormActivate();
            form.XMPPMode->trigger();
        });
    }
    if (!options.screenshot.empty()) {
        // With --connect the picture waits for the first values on the
        // gauges, at most kScreenshotWaitMs beyond the delay.
        const bool waitForValues = options.connectSerial || options.connectXmpp;
        const QString file = QString::fromStdString(options.screenshot);
        const bool quit = options.quitAfterScreenshot;
        auto* shot = new QTimer(&form);
        shot->setInterval(200);
        auto since = std::make_shared<QElapsedTimer>();
        QObject::connect(shot, &QTimer::timeout, &form,
                         [&form, &service, shot, since, waitForValues, file, quit] {
                             const bool shown = AnyReading(service.model().readings());
                             if (waitForValues && !shown && since->elapsed() < kScreenshotWaitMs)
                                 return;
                             shot->stop();
                             if (waitForValues && !shown)
                                 journal::log("no values on screen yet for the screenshot");
                             if (form.grab().save(file))
                                 journal::log("screenshot saved to " + file.toStdString());
                             else
                                 journal::log(journal::Level::Error,
                                              "cannot save " + file.toStdString());
                             if (quit) form.close();
                         });
        QTimer::singleShot(options.screenshotDelayMs, &form, [shot, since] {
            since->start();
            shot->start();
        });
    }
    const int code = TApplication::exec();
    journal::log("stopped");
    return service.settingsLost() ? kExitStopFailed : code;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const ParseResult parsed = ParseOptions(arguments);
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    if (!parsed.options) return parsed.exitCode;
    const Options& options = *parsed.options;

    if (!options.logFile.empty()) {
        std::string error;
        if (!journal::program().openFile(options.logFile, error)) {
            std::fprintf(stderr, "wiatrownik: --log-file: nie można otworzyć %s\n", error.c_str());
            return 2;
        }
    }
    if (options.setPassword || options.setMqttPassword) {
        const secret::CommandOutcome outcome = secret::SetPasswordCommand(
            QDir::currentPath().toStdString(), STDIN_FILENO, STDERR_FILENO, secret::PasswordStore(),
            options.setPassword ? settings::kPassword : settings::kMqttPassword);
        if (!outcome.message.empty())
            std::fprintf(outcome.exitCode == 0 ? stdout : stderr, "%s\n", outcome.message.c_str());
        return outcome.exitCode;
    }
    if (NoDisplay(options)) {
        std::fprintf(stderr,
                     "wiatrownik: brak ekranu (DISPLAY i WAYLAND_DISPLAY nie są ustawione); "
                     "aby pracować bez okna, uruchom z --headless\n");
        return 2;
    }
    // Qt's own poll loop rather than GLib's: it wakes the program once for
    // each thing that happened, where GLib's wakes it again whenever a
    // watched descriptor is added or dropped (the serial line is dropped
    // from the watch while a reply is on the wire).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    ProgramObjects program;
    return options.headless ? RunHeadless(argc, argv, program, options)
                            : RunWindow(argc, argv, program, options);
}
