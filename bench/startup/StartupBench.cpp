// startup_bench: the time from exec of the program with --connect serial to
// the first byte of its first station command, taken by a reader on the
// master side of a pseudo-terminal that stands for the station; 20 starts
// each with a window (Qt's offscreen platform), `wiatrownik --headless`,
// the station program `wiatrownik-station`, and a minimal Qt Core program
// that opens the port and writes the query (the floor). Prints the median
// of each against its goal. Exits 1 when a goal is missed, 2 when a start
// brought no command.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "Station.h"

namespace {

constexpr int kStarts = 20;
constexpr int kBaud = 9600;
constexpr double kWindowGoalMs = 60;
constexpr double kHeadlessGoalMs = 45;
constexpr double kStationGoal = 1.3;  // x the minimal program

enum class Kind { Window, Headless, Station, Minimal };
constexpr Kind kKinds[] = {Kind::Window, Kind::Headless, Kind::Station, Kind::Minimal};

const char* NameOf(Kind kind) {
    switch (kind) {
        case Kind::Window:
            return "with a window";
        case Kind::Headless:
            return "wiatrownik --headless";
        case Kind::Station:
            return "wiatrownik-station";
        case Kind::Minimal:
            return "minimal Qt Core";
    }
    return "";
}

// The station's end of the line: the bench reads the master, the program
// opens the slave. The slave stays open here so the master never hangs up
// between starts.
struct Line {
    int master = -1;
    int slave = -1;
    std::string path;

    bool open() {
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        path = name;
        return true;
    }
    ~Line() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void drain() const {
        char buf[256];
        while (read(master, buf, sizeof buf) > 0) {
        }
    }
};

// One start: ms from exec to the first byte on the line; negative when none
// came within 20 s.
double OneStart(const Line& line, const QString& dir, Kind kind) {
    line.drain();
    QProcess copy;
    copy.setProcessEnvironment(
        bench::CopyEnvironment(dir + QStringLiteral("/config"), kind == Kind::Window));
    copy.setWorkingDirectory(dir);
    copy.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    copy.setStandardErrorFile(QProcess::nullDevice());
    QString program = QStringLiteral(WIATROWNIK_EXE);
    QStringList args{QStringLiteral("--connect"), QStringLiteral("serial")};
    if (kind == Kind::Headless) args.prepend(QStringLiteral("--headless"));
    if (kind == Kind::Station) program = QStringLiteral(STATION_EXE);
    if (kind == Kind::Minimal) {
        program = QStringLiteral(MINIMAL_EXE);
        args = QStringList{QString::fromStdString(line.path)};
    }
    const auto t0 = bench::SteadyClock::now();
    copy.start(program, args);
    double ms = -1;
    while (bench::MsSince(t0) < 20000) {
        pollfd p{line.master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
            ms = bench::MsSince(t0);
            break;
        }
    }
    copy.terminate();
    if (!copy.waitForFinished(10000)) copy.kill();
    copy.waitForFinished(5000);
    return ms;
}

bool Report(const char* name, const std::vector<double>& ms, double goalMs) {
    const bench::Figures f = bench::Summary(ms);
    const bool met = f.median <= goalMs;
    std::printf("  %-24s median %6.1f ms  best %6.1f ms  worst %6.1f ms\n", name, f.median,
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Line line;
    if (!line.open()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    QTemporaryDir dir;
    bench::PrepareStationDir(dir.path(), line.path, kBaud);

    std::vector<double> ms[std::size(kKinds)];
    for (int i = 0; i < kStarts; ++i) {
        // Taken in turns, so that a slow moment of the machine hits all.
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            const double one = OneStart(line, dir.path(), kKinds[k]);
            if (one < 0) {
                std::fprintf(stderr, "start %d (%s): no command on the line\n", i,
                             NameOf(kKinds[k]));
                return 2;
            }
            ms[k].push_back(one);
        }
    }
    std::printf("exec to the first station command (--connect serial), %d starts each\n", kStarts);
    const bool windowMet = Report(NameOf(Kind::Window), ms[0], kWindowGoalMs);
    std::printf("  goal: median of %d starts ≤ %.0f ms with a window (offscreen): %s\n", kStarts,
                kWindowGoalMs, windowMet ? "met" : "MISSED");
    const bool headlessMet = Report(NameOf(Kind::Headless), ms[1], kHeadlessGoalMs);
    std::printf("  goal: headless median ≤ %.0f ms: %s\n", kHeadlessGoalMs,
                headlessMet ? "met" : "MISSED");
    Report(NameOf(Kind::Station), ms[2], 0);
    Report(NameOf(Kind::Minimal), ms[3], 0);
    const double ratio = bench::Summary(ms[2]).median / bench::Summary(ms[3]).median;
    const bool stationMet = ratio <= kStationGoal;
    std::printf("  wiatrownik-station: %.2f x the minimal program (medians)\n", ratio);
    std::printf(
        "  goal: exec → first command ≤ 1.3 × a minimal Qt Core program that opens the port and "
        "writes the query: %s\n",
        stationMet ? "met" : "MISSED");
    return windowMet && headlessMet && stationMet ? 0 : 1;
}
