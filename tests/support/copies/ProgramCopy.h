// A copy of the real program for end-to-end tests, without a display.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <fstream>
#include <string>

#include "WaitUntil.h"

namespace copies {

// This process's environment for a copy without a display, its
// configuration home `configHome`.
inline QProcessEnvironment NoDisplayEnvironment(const QString& configHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

// The program at `binary` on the station at `port`, run from `dir` with
// `arguments`, its journal gathered from the event loop, asked to end when
// the test ends.
class ProgramCopy {
  public:
    ProgramCopy(const QString& binary, const QString& dir, const QString& configHome,
                const std::string& port, const QStringList& arguments) {
        std::ofstream(QDir(dir).filePath("configport.ini").toStdString())
            << "[Serial]\nPort=" << port << "\n";
        process_.setProcessEnvironment(NoDisplayEnvironment(configHome));
        process_.setWorkingDirectory(dir);
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { journal_ += process_.readAllStandardError().toStdString(); });
        process_.start(binary, arguments);
    }
    ~ProgramCopy() { Stop(); }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // Asks the copy to end and waits for it on the event loop.
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, kStopBoundMs)) {
            process_.kill();
            WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, kStopBoundMs);
        }
    }
    bool started(int boundMs) { return process_.waitForStarted(boundMs); }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    const std::string& journal() const { return journal_; }

  private:
    static constexpr int kStopBoundMs = 30000;
    QProcess process_;
    std::string journal_;
};

}  // namespace copies
