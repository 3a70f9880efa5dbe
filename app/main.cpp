// Program start: the program-wide objects, the application, the windows in
// their order, then the event loop.
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "Application.h"
#include "Program.h"
#include "QtComPort.h"
#include "QuitSignals.h"
#include "Unit1.h"

int main(int argc, char** argv) {
    ProgramObjects program;

    TApplication app(argc, argv);
    // The classic style matches the program's bevelled panels and framed
    // gauges; -style or QT_STYLE_OVERRIDE still choose another.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") &&
        !TApplication::arguments().contains(QStringLiteral("-style")))
        TApplication::setStyle(QStringLiteral("Windows"));
    TApplication::setApplicationName(QStringLiteral("Wiatrownik ver. 1.1"));
    TApplication::setApplicationDisplayName(QStringLiteral("Wiatrownik ver. 1.1"));
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/wiatrownik.png")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Wiatrownik: weather station monitor"));
    parser.addHelpOption();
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
    parser.addOption(screenshot);
    parser.addOption(screenshotDelay);
    parser.addOption(quitAfterScreenshot);
    const QCommandLineOption connectOption(
        QStringLiteral("connect"),
        QStringLiteral(
            "After the window first shows, connect as the menu does: \"serial\" is "
            "\"Połączenie\" → \"Port szeregowy\" (unattended start beside the station)."),
        QStringLiteral("way"));
    parser.addOption(connectOption);
    parser.process(app);
    const bool connectSerial = parser.isSet(connectOption);
    if (connectSerial && parser.value(connectOption) != QStringLiteral("serial")) {
        std::fprintf(stderr, "--connect: unknown way '%s' (known: serial)\n",
                     qPrintable(parser.value(connectOption)));
        return 2;
    }

    QtDialogs dialogs;
    app.setDialogs(&dialogs);
    QtComPort serial;
    TForm1 form(program, serial, dialogs);
    form.show();
    QuitOnSignals([&form] { EndProgram(form); });
    // Ask for the focus: without a window manager (a bare X server) nobody
    // else activates the window, and its first activation builds the pages.
    form.activateWindow();
    if (connectSerial) {
        // Pages first, as on the first activation, so the values have
        // somewhere to go even when no window manager ever activates us.
        QTimer::singleShot(0, &form, [&form] {
            form.FormActivate();
            form.SerialMode->trigger();
        });
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        const bool quit = parser.isSet(quitAfterScreenshot);
        QTimer::singleShot(parser.value(screenshotDelay).toInt(), &form, [&form, file, quit] {
            if (!form.grab().save(file)) std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
            if (quit) form.close();
        });
    }
    return TApplication::exec();
}
