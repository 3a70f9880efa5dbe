// station_bench: one "at+state?" exchange on a pty against the station
// simulator at 9600 baud next to the wire time of its bytes; the CPU the
// main window's polling cycle uses; the CPU of decoding and painting one
// poll (changing values, 0xFFFF words, unchanged values); and the reply
// reader's throughput. (The time from exec to the first command is
// startup_bench's.) Exits 1 when a goal is missed.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "Dialogs.h"
#include "GaugePaint.h"
#include "PosixComPort.h"
#include "ReplyReader.h"
#include "StationLink.h"
#include "StationSource.h"
#include "Timers.h"
#include "Unit1.h"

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

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The simulator on a fresh pty; empty path when it did not start.
std::string StartSim(QProcess& sim, QStringList extra = {}) {
    sim.setProgram(QStringLiteral(STATION_SIM));
    sim.setArguments(QStringList{QStringLiteral("--baud"), QString::number(kBaud)} + extra);
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
    }
    return sim.readLine().trimmed().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = true;

    QProcess sim;
    const std::string pty = StartSim(sim);
    if (pty.empty()) {
        std::fprintf(stderr, "station-sim did not start\n");
        return 2;
    }

    // Wire time: the command out and the 12-byte packet back, ten bits a byte.
    const std::string command = "at+state?";
    const double wireMs = (command.size() + 12) * 10.0 * 1000.0 / kBaud;
    std::vector<double> times;
    {
        PosixComPort port;
        port.settings().port = pty;
        port.open();
        QtTimers timers;
        station::StationLink link(port, timers);
        station::SerialSource source(link);
        for (int i = 0; i < kRounds; ++i) {
            std::optional<station::PollResult> got;
            const auto t0 = std::chrono::steady_clock::now();
            source.query(command, [&](const station::PollResult& r) { got = r; });
            while (!got) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto t1 = std::chrono::steady_clock::now();
            if (got->kind != station::PollResult::Kind::Payload || got->payload.size() != 10) {
                std::fprintf(stderr, "round %d: no packet\n", i);
                return 2;
            }
            times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        port.close();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double limitMs = 1.02 * wireMs;
    std::printf("state query at %d baud, %d rounds\n", kBaud, kRounds);
    std::printf("  wire time        %.2f ms (%zu bytes)\n", wireMs, command.size() + 12);
    std::printf("  exchange median  %.2f ms, worst %.2f ms, best %.2f ms\n", median, times.back(),
                times.front());
    std::printf("  ratio            %.3f (median / wire)\n", median / wireMs);
    std::printf("  goal: ≤ 1.02 × wire time (%.2f ms): %s\n", limitMs,
                median <= limitMs ? "met" : "MISSED");
    ok = ok && median <= limitMs;

    // The polling cycle as the program runs it: the main window on the pty
    // with the repository's data maps, Timer1 at 250 ms.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    std::filesystem::copy(MAPS_DIR, "maps", std::filesystem::copy_options::recursive);
    std::ofstream("configport.ini") << "[Serial]\nPort=" << pty << "\nBaudRate=" << kBaud << "\n";
    {
        ProgramObjects program;
        PosixComPort port;
        PrintDialogs dialogs;
        TForm1 form(program, port, dialogs);
        form.show();
        form.FormActivate();
        form.SerialModeClick();
        int polls = 0;
        QObject::connect(&form.model(), &station::LinkModel::polled, [&polls] { ++polls; });
        RunFor(1000);
        polls = 0;
        const double cpu0 = CpuSeconds();
        RunFor(static_cast<int>(kPollSeconds * 1000));
        const double cpu = CpuSeconds() - cpu0;
        const double perPoll = polls > 0 ? cpu * 1000.0 / polls : 0;
        const double corePercent = perPoll * 4 / 10.0;  // ms a poll × 4 a second / 1000 ms × 100 %
        std::printf("polling cycle, %.0f s: %d polls (%.2f a second)\n", kPollSeconds, polls,
                    polls / kPollSeconds);
        std::printf("  CPU per poll     %.3f ms\n", perPoll);
        std::printf("  at 4 polls/s     %.3f %% of one core (goal < 1 %%): %s\n", corePercent,
                    corePercent < 1.0 && polls > 0 ? "met" : "MISSED");
        ok = ok && corePercent < 1.0 && polls > 0;

        // Decoding and painting one poll, apart from the line.
        form.service().closeSerial();
        struct Kind {
            const char* name;
            bool vary;
            std::uint16_t word;
        };
        for (const Kind k : {Kind{"changing values", true, 0}, Kind{"0xFFFF words", false, 0xFFFF},
                             Kind{"unchanged values", false, 0x4123}}) {
            constexpr int kPolls = 2000;
            form.model().clearReadings();
            const double c0 = CpuSeconds();
            for (int i = 0; i < kPolls; ++i) {
                std::vector<std::uint8_t> payload(30);
                for (std::size_t w = 0; w + 1 < payload.size(); w += 2) {
                    const std::uint16_t word =
                        k.vary ? static_cast<std::uint16_t>(0x4000 | ((i + w) % 1000)) : k.word;
                    payload[w] = static_cast<std::uint8_t>(word & 0xFF);
                    payload[w + 1] = static_cast<std::uint8_t>(word >> 8);
                }
                form.model().applyPoll(station::PollResult::Payload(payload));
            }
            const double ms = (CpuSeconds() - c0) * 1000.0 / kPolls;
            std::printf("  decode + paint, %-16s %.4f ms a poll\n", k.name, ms);
        }
    }
    QDir::setCurrent(previous);
    sim.terminate();
    sim.waitForFinished(5000);

    // Reply reader throughput: 12-byte packets fed a byte at a time.
    {
        std::vector<std::uint8_t> packet = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
        packet.back() = station::XorChecksum(packet.data() + 1, 10);
        constexpr int kPackets = 2'000'000;
        station::ReplyReader reader;
        int complete = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kPackets; ++i) {
            reader.start(station::ReplyEnd::Packet);
            for (std::uint8_t b : packet)
                if (reader.feed(&b, 1)) break;
            complete += reader.complete();
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("reply reader: %.1f MB/s fed byte by byte (%d packets)\n",
                    kPackets * 12.0 / s / 1e6, complete);
    }

    return ok ? 0 : 1;
}
