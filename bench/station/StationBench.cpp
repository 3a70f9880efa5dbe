// station_bench: how long one "at+state?" exchange takes on a pty against
// the station simulator at 9600 baud, next to the wire time of the same
// bytes, and how much CPU the main window's polling cycle uses at four
// polls a second. Prints the ratio; exits 1 when a goal is missed.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Dialogs.h"
#include "Exchange.h"
#include "QtComPort.h"
#include "Unit1.h"
#include "WindowHost.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kRounds = 50;
constexpr double kPollSeconds = 10.0;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Message boxes go to stderr: a benchmark has nobody to click them.
class PrintDialogs : public QtDialogs {
  public:
    void warning(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    void information(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void error(const std::string& text) override {
        std::fprintf(stderr, "error: %s\n", text.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QProcess sim;
    sim.setProgram(QStringLiteral(STATION_SIM));
    sim.setArguments({QStringLiteral("--baud"), QString::number(kBaud)});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
    }
    const std::string pty = sim.readLine().trimmed().toStdString();
    if (pty.empty()) {
        std::fprintf(stderr, "station-sim did not start\n");
        return 2;
    }

    // Wire time: the command out and the 12-byte packet back, ten bits a byte.
    const std::string command = "at+state?";
    const double wireMs = (command.size() + 12) * 10.0 * 1000.0 / kBaud;

    std::vector<double> times;
    {
        QtComPort port;
        port.settings().port = pty;
        port.open();
        PrintDialogs dialogs;
        QTimer timer;
        QAction serialMode, xmppMode;
        serialMode.setCheckable(true);
        serialMode.setChecked(true);
        station::WindowHost host(timer, serialMode, xmppMode, dialogs);
        station::ReplyBuffer payload{};
        for (int i = 0; i < kRounds; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const int n = station::QueryStation(port, host, command, payload);
            const auto t1 = std::chrono::steady_clock::now();
            if (n != 10) {
                std::fprintf(stderr, "round %d: query gave %d\n", i, n);
                return 2;
            }
            times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        port.close();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double worst = times.back();
    const double limitMs = 1.1 * wireMs + 2.0;

    // The polling cycle as the program runs it: the main window on the
    // pty with the repository's data maps, Timer1 at 250 ms.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    std::filesystem::copy(MAPS_DIR, "maps", std::filesystem::copy_options::recursive);
    std::ofstream("configport.ini") << "[Serial]\nPort=" << pty << "\nBaudRate=" << kBaud << "\n";
    double cpuPerPollMs = 0;
    int polls = 0;
    {
        ProgramObjects program;
        QtComPort port;
        PrintDialogs dialogs;
        TForm1 form(program, port, dialogs);
        form.show();
        form.FormActivate();
        form.SerialModeClick();
        QObject::connect(form.Timer1, &QTimer::timeout, [&polls] { ++polls; });
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        polls = 0;
        const double cpu0 = CpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(kPollSeconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = CpuSeconds() - cpu0;
        cpuPerPollMs = polls > 0 ? cpu * 1000.0 / polls : 0;
        form.CloseSerialPort();
    }
    QDir::setCurrent(previous);
    sim.terminate();
    sim.waitForFinished(5000);

    const double pollsPerSecond = polls / kPollSeconds;
    const double corePercent = cpuPerPollMs * 4 / 10.0;  // ms per poll × 4 polls / 1000 ms × 100 %
    std::printf("state query at %d baud, %d rounds\n", kBaud, kRounds);
    std::printf("  wire time        %.2f ms (%zu bytes)\n", wireMs, command.size() + 12);
    std::printf("  exchange median  %.2f ms, worst %.2f ms, best %.2f ms\n", median, worst,
                times.front());
    std::printf("  ratio            %.3f (median / wire)\n", median / wireMs);
    std::printf("  goal             <= %.2f ms (1.1 x wire + 2 ms): %s\n", limitMs,
                median <= limitMs ? "met" : "MISSED");
    std::printf("polling cycle, %.0f s: %d polls (%.2f a second)\n", kPollSeconds, polls,
                pollsPerSecond);
    std::printf("  CPU per poll     %.3f ms\n", cpuPerPollMs);
    std::printf("  at 4 polls/s     %.3f %% of one core (goal < 1 %%): %s\n", corePercent,
                corePercent < 1.0 ? "met" : "MISSED");
    return median <= limitMs && corePercent < 1.0 ? 0 : 1;
}
