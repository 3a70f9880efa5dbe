// Program start: the options (read before the window system, so --help and
// --version need no display), the journal, the program-wide objects, the
// application, the station service, the windows in their order, then the
// event loop. --headless is the station program's (StationProgram.h).
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "Application.h"
#include "Feeds.h"
#include "Journal.h"
#include "PolishUi.h"
#include "PosixComPort.h"
#include "Program.h"
#include "ProgramStop.h"
#include "QuitSignals.h"
#include "ServiceNotify.h"
#include "StationProgram.h"
#include "StationService.h"
#include "Unit1.h"

namespace {

constexpr qint64 kScreenshotWaitMs = 30000;
constexpr const char* kStationProgram = "wiatrownik-station";

bool AnyReading(const Readings& readings) {
    for (const PageReadings& page : readings)
        for (const Reading& r : page)
            if (r.present) return true;
    return false;
}

// --headless: the station program beside this one takes over the process
// (same process id, same options), so a copy without a window maps no
// window-system library. Returns only when there is none to run.
void ExecStationProgram(char** argv) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = '\0';
    std::string path(self);
    path = path.substr(0, path.rfind('/') + 1) + kStationProgram;
    if (::access(path.c_str(), X_OK) != 0) return;
    char* const given = argv[0];
    argv[0] = path.data();
    ::execv(path.c_str(), argv);
    argv[0] = given;  // still here: the service runs in this process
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
    const std::string name = "wiatrownik";
    const StartOutcome start = ReadCommandLine(argc, argv, name, /*headlessImplied=*/false);
    if (!start.options) return start.exitCode;
    const Options& options = *start.options;
    if (options.headless) ExecStationProgram(argv);
    if (const std::optional<int> code = RunStartCommands(options, name)) return *code;
    if (options.headless) return RunStation(argc, argv, options, name);
    if (NoDisplay(options)) {
        std::fprintf(stderr,
                     "wiatrownik: brak ekranu (DISPLAY i WAYLAND_DISPLAY nie są ustawione); "
                     "aby pracować bez okna, uruchom z --headless\n");
        return 2;
    }
    ProgramObjects program;
    return RunWindow(argc, argv, program, options);
}
