// chart-shot: a client copy of the program in the current working
// directory (as --connect xmpp --remote auto starts it) that clicks the
// first chart button of the first page once values have come, and saves a
// PNG picture of the chart window when it shows an image. A chart that
// says why it has no image is tried again every 15 s, until --timeout.
//
//   chart-shot FILE [--delay MS] [--timeout MS]
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Dialogs.h"
#include "PosixComPort.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit4.h"

namespace {

// Message boxes go to standard error; the chart window opens without a
// loop of its own, so this program's timers go on.
class ShotDialogs : public Dialogs {
  public:
    void warning(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "chart-shot: %s: %s\n", caption.c_str(), text.c_str());
    }
    void information(const std::string& text) override { warning("", text); }
    void error(const std::string& text) override { warning("", text); }
    bool editSerialSettings(SerialSettings&) override { return false; }
    int execModal(QDialog& dialog) override {
        dialog.show();
        return 0;
    }
    std::optional<std::string> askPassword(bool&) override { return std::nullopt; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: chart-shot FILE [--delay MS] [--timeout MS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    int delayMs = 0, timeoutMs = 600000;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--delay") delayMs = std::atoi(argv[i + 1]);
        if (a == "--timeout") timeoutMs = std::atoi(argv[i + 1]);
    }

    ProgramObjects program;
    PosixComPort noPort;
    ShotDialogs dialogs;
    TForm1 client(program, noPort, dialogs);
    client.show();
    client.FormActivate();
    client.service().setRemoteChoice("auto");
    client.XMPPMode->trigger();

    int result = 1;
    QTimer::singleShot(timeoutMs, &app, [&] {
        std::fprintf(stderr, "chart-shot: no chart within %d ms\n", timeoutMs);
        app.quit();
    });
    QTimer tries;
    tries.setInterval(15000);
    auto tryChart = [&] {
        if (client.monitors[0].gauges.empty()) return;
        QPushButton* button = client.monitors[0].gauges[0].chartButton1;
        if (!button || button->isHidden()) return;  // no values yet
        client.FmChart->reject();
        button->click();
    };
    QObject::connect(&tries, &QTimer::timeout, &app, tryChart);
    QTimer::singleShot(delayMs, &app, [&] {
        tryChart();
        tries.start();
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        TFmChart& chart = *client.FmChart;
        if (chart.LbInfo->isVisible() && !chart.LbInfo->text().isEmpty()) {
            static QString said;
            if (chart.LbInfo->text() != said &&
                chart.LbInfo->text() != QStringLiteral("Pobieranie wykresu..."))
                std::fprintf(stderr, "chart-shot: %s\n", qPrintable(said = chart.LbInfo->text()));
        }
        if (!chart.ImgChart->isVisible()) return;
        watch.stop();
        // One more turn of the loop, so the picture is painted.
        QTimer::singleShot(500, &app, [&] {
            // The window's pixels on the screen, as the user sees them;
            // its own rendering where the screen cannot be read.
            QPixmap shot;
            if (QScreen* screen = client.FmChart->screen())
                shot = screen->grabWindow(client.FmChart->winId());
            if (shot.isNull()) shot = client.FmChart->grab();
            result = shot.save(file, "PNG") ? 0 : 1;
            app.quit();
        });
    });
    watch.start(100);
    app.exec();
    return result;
}
