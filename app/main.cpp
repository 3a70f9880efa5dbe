// Program start: the options (read before the window system, so --help and
// --version need no display), the journal, the program-wide objects, the
// application, the windows in their order, then the event loop.
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "Application.h"
#include "HeadlessDialogs.h"
#include "Journal.h"
#include "Options.h"
#include "PasswordStore.h"
#include "PolishUi.h"
#include "Program.h"
#include "QtComPort.h"
#include "QuitSignals.h"
#include "ServiceNotify.h"
#include "Unit1.h"

namespace {

constexpr qint64 kScreenshotWaitMs = 30000;
// EX_CONFIG: the serving unit's RestartPreventExitStatus.
constexpr int kExitSignInRefused = 78;

bool AnyReading(const Readings& readings) {
    for (const PageReadings& page : readings)
        for (const Reading& r : page)
            if (r.present) return true;
    return false;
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
    if (options.setPassword) {
        const secret::CommandOutcome outcome =
            secret::SetPasswordCommand(QDir::currentPath().toStdString());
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
    if (options.headless) qputenv("QT_QPA_PLATFORM", "offscreen");

    ProgramObjects program;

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
    journal::log(VersionLine() + " started in " + QDir::currentPath().toStdString() +
                 ", options: " + options.describe());
    if (!translated)
        journal::log(journal::Level::Notice,
                     "Qt's Polish translation (qtbase_pl.qm, package qt6-translations-l10n) is "
                     "not installed: Qt's own texts stay English");

    std::unique_ptr<Dialogs> dialogs;
    if (options.headless)
        dialogs = std::make_unique<HeadlessDialogs>();
    else
        dialogs = std::make_unique<QtDialogs>();
    app.setDialogs(dialogs.get());
    QtComPort serial;
    TForm1 form(program, serial, *dialogs);
    form.setUnattended(options.connectSerial || options.serve);
    form.setServeWhenLinked(options.serve);
    form.setXmppReconnect(options.connectSerial || options.connectXmpp || options.serve);
    form.setRemoteChoice(options.remote);
    // Headless, the window is never shown: nothing is painted for nobody.
    if (!options.headless) form.show();
    ServiceNotify notify(form);
    // The serving unit: a refused password does not get better by starting
    // again, so the program ends with a status the unit does not restart on.
    int exitCode = 0;
    if (options.headless && options.serve) {
        QObject::connect(&form.Session(), &XmppSession::signInRefused, &form, [&form, &exitCode] {
            journal::log(journal::Level::Error,
                         "the XMPP server refused the account's password: stopping (status " +
                             std::to_string(kExitSignInRefused) + ")");
            exitCode = kExitSignInRefused;
            QTimer::singleShot(0, &form, [&form] { EndProgram(form); });
        });
    }
    QuitOnSignals([&form] {
        journal::log("stop requested by a signal");
        EndProgram(form);
    });
    // Ask for the focus: without a window manager (a bare X server) nobody
    // else activates the window, and its first activation builds the pages.
    if (!options.headless) form.activateWindow();
    if (options.headless || options.connectSerial || options.connectXmpp) {
        // Pages first, as on the first activation, so the values have
        // somewhere to go even when no window manager ever activates us.
        QTimer::singleShot(0, &form, [&form, &options] {
            form.FormActivate();
            if (options.connectSerial) form.SerialMode->trigger();
            if (options.connectXmpp) form.XMPPMode->trigger();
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
        QObject::connect(
            shot, &QTimer::timeout, &form, [&form, shot, since, waitForValues, file, quit] {
                const bool shown = AnyReading(form.model().readings());
                if (waitForValues && !shown && since->elapsed() < kScreenshotWaitMs) return;
                shot->stop();
                if (waitForValues && !shown)
                    journal::log("no values on screen yet for the screenshot");
                if (form.grab().save(file))
                    journal::log("screenshot saved to " + file.toStdString());
                else
                    journal::log(journal::Level::Error, "cannot save " + file.toStdString());
                if (quit) form.close();
            });
        QTimer::singleShot(options.screenshotDelayMs, &form, [shot, since] {
            since->start();
            shot->start();
        });
    }
    const int code = TApplication::exec();
    journal::log("stopped");
    return exitCode != 0 ? exitCode : code;
}
