// Program start: the program-wide objects, the application, the windows in
// their order, then the event loop.
#include <QCommandLineParser>

#include "Application.h"
#include "Program.h"
#include "QtComPort.h"
#include "Unit1.h"

int main(int argc, char** argv) {
    ProgramObjects program;
    program.channelLabel = "";

    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("Wiatrownik ver. 1.1"));
    TApplication::setApplicationDisplayName(QStringLiteral("Wiatrownik ver. 1.1"));
    TApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/wiatrownik.png")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Wiatrownik: weather station monitor"));
    parser.addHelpOption();
    parser.process(app);

    QtDialogs dialogs;
    app.setDialogs(&dialogs);
    QtComPort serial;
    TForm1 form(program, serial, dialogs);
    form.show();
    return TApplication::exec();
}
