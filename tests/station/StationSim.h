// Runs the station simulator on a fresh pseudo-terminal for one test and
// reads the events it reports on stdout.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class StationSim {
  public:
    explicit StationSim(QStringList options = {}) {
        control_ = dir_.filePath(QStringLiteral("control")).toStdString();
        options << QStringLiteral("--verbose") << QStringLiteral("--control")
                << QString::fromStdString(control_);
        process_.setProgram(QStringLiteral(STATION_SIM));
        process_.setArguments(options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (auto line = nextLine(10000)) path_ = *line;
    }
    ~StationSim() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    StationSim(const StationSim&) = delete;
    StationSim& operator=(const StationSim&) = delete;

    // The slave's path, empty when the simulator did not start.
    const std::string& path() const { return path_; }

    // Replaces the control file's switches; the simulator reads them again
    // before it answers the next command.
    void control(const std::string& lines) const {
        std::ofstream(control_, std::ios::trunc) << lines;
    }

    // Waits for the next event starting with `prefix` and returns its rest;
    // events before it are passed over.
    std::optional<std::string> waitFor(const std::string& prefix, int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            auto line = nextLine(static_cast<int>(deadline.remainingTime()));
            if (!line) return std::nullopt;
            if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
        }
        return std::nullopt;
    }

    // Every event waiting now, without blocking beyond `settleMs`.
    std::vector<std::string> drain(int settleMs = 50) {
        std::vector<std::string> lines;
        while (auto line = nextLine(settleMs)) lines.push_back(*line);
        return lines;
    }

  private:
    std::optional<std::string> nextLine(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return std::nullopt;
            process_.waitForReadyRead(
                static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        std::string line = process_.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    QTemporaryDir dir_;
    std::string control_;
    QProcess process_;
    std::string path_;
};

// Bytes from the simulator's hex text.
inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(std::string_view bytes) {
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}
