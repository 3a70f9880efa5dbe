// The station simulator on a pseudo-terminal for the benchmarks, and a
// working directory for a copy of the program beside it (the repository's
// data maps, configport.ini naming the simulator's port).
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

class Simulator {
  public:
    explicit Simulator(QStringList args) {
        process_.setProgram(QStringLiteral(STATION_SIM));
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { take(); });
    }
    ~Simulator() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts it and returns its pty; empty when it did not start.
    std::string start() {
        process_.start();
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        if (!process_.canReadLine()) return {};
        pty_ = process_.readLine().trimmed().toStdString();
        take();
        return pty_;
    }

    // Commands received so far, and state packets sent (reported with
    // --verbose).
    int commands() const { return commands_; }
    int states() const { return states_; }

  private:
    void take() {
        if (pty_.empty()) return;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine();
            if (line.startsWith("command ")) ++commands_;
            if (line.startsWith("state ")) ++states_;
        }
    }

    QProcess process_;
    std::string pty_;
    int commands_ = 0;
    int states_ = 0;
};

// Two simulators sending constant values at `baud`: one for the copy under
// test, which counts its commands, and one for the bare client's floor.
struct CopyAndFloorStations {
    explicit CopyAndFloorStations(int baud)
        : copy(Args(baud) + QStringList{QStringLiteral("--verbose")}), floor(Args(baud)) {}

    // Starts both; false, said on standard error, when one did not start.
    bool start() {
        copyPty = copy.start();
        floorPty = floor.start();
        if (!copyPty.empty() && !floorPty.empty()) return true;
        std::fprintf(stderr, "station-sim did not start\n");
        return false;
    }

    Simulator copy;
    Simulator floor;
    std::string copyPty;
    std::string floorPty;

  private:
    static QStringList Args(int baud) {
        return {QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--constant")};
    }
};

// Fills `dir` for a copy on the station at `pty`.
inline void PrepareStationDir(const QString& dir, const std::string& pty, int baud) {
    std::ofstream(QDir(dir).filePath(QStringLiteral("configport.ini")).toStdString())
        << "[Serial]\nPort=" << pty << "\nBaudRate=" << baud << "\n";
    std::filesystem::copy(MAPS_DIR, QDir(dir).filePath(QStringLiteral("maps")).toStdString(),
                          std::filesystem::copy_options::recursive);
}

// A copy's environment: no display, a configuration home of its own; a copy
// with a window gets Qt's offscreen platform, a headless one nothing (as on
// the station PC).
inline QProcessEnvironment CopyEnvironment(const QString& configHome, bool window) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (window) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

}  // namespace bench
