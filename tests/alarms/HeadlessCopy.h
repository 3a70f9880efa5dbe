// The real program as a copy with the serial link that does not serve
// (--headless --connect serial), for the alarms' end-to-end tests: run from
// a working directory on the station at a port, its journal gathered from
// the event loop, asked to end when the test ends.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <fstream>
#include <string>

#include "WaitUntil.h"

class HeadlessCopy {
  public:
    // Writes configport.ini for `port` in `dir` and starts the copy there,
    // its configuration home `configHome`.
    HeadlessCopy(const QString& dir, const QString& configHome, const std::string& port) {
        std::ofstream(QDir(dir).filePath("configport.ini").toStdString())
            << "[Serial]\nPort=" << port << "\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir);
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { journal_ += process_.readAllStandardError().toStdString(); });
        process_.start(QStringLiteral(WIATROWNIK_BINARY), {"--headless", "--connect", "serial"});
    }
    ~HeadlessCopy() {
        process_.terminate();
        WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, kStopBoundMs);
    }
    HeadlessCopy(const HeadlessCopy&) = delete;
    HeadlessCopy& operator=(const HeadlessCopy&) = delete;

    bool started(int boundMs) { return process_.waitForStarted(boundMs); }
    const std::string& journal() const { return journal_; }

  private:
    static constexpr int kStopBoundMs = 60000;
    QProcess process_;
    std::string journal_;
};
