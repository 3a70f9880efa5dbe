#include "ProgramStop.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "Journal.h"

namespace {

// Ends the process where it stands: no destructor runs, so nothing that
// hangs can hold the end up.
[[noreturn]] void EndNow(const std::string& why) {
    journal::log(journal::Level::Error, why);
    std::fflush(nullptr);
    std::_Exit(ProgramStop::kForcedExitStatus);
}

// The line of a stop that a blocked step (a call that never returns to the
// event loop) held past the deadline; written by the watchdog thread straight
// to standard error, since the blocked thread may hold the journal.
constexpr char kBlockedLine[] =
    "zatrzymanie zablokowane dłużej niż 2 s: program kończy pracę od razu (status 1)\n";

// The last resort: a thread that ends the process at the deadline whatever
// the event loop's thread is doing. The loop's own timer comes first and
// says so in the journal; this one only acts when that timer cannot run.
void StartWatchdog() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ProgramStop::kDeadlineMs));
        [[maybe_unused]] const ssize_t written = ::write(2, kBlockedLine, sizeof kBlockedLine - 1);
        std::_Exit(ProgramStop::kForcedExitStatus);
    }).detach();
}

}  // namespace

ProgramStop::ProgramStop(std::function<void()> steps) : steps_(std::move(steps)) {}

ProgramStop::~ProgramStop() {
    delete deadline_;
}

void ProgramStop::requested() {
    if (stopping_)
        EndNow("kolejny sygnał w trakcie zatrzymania: program kończy pracę od razu (status " +
               std::to_string(kForcedExitStatus) + ")");
    stopping_ = true;
    journal::log("stop requested by a signal");
    // Armed before the steps: one that opens an event loop of its own (a
    // box on a desktop) still meets the deadline there.
    deadline_ = new QTimer;
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline_, &QTimer::timeout, [] {
        EndNow("zatrzymanie nie skończyło się w ciągu " + std::to_string(kDeadlineMs / 1000) +
               " s: program kończy pracę od razu (status " + std::to_string(kForcedExitStatus) +
               ")");
    });
    deadline_->start(kDeadlineMs - kTimerLeadMs);
    StartWatchdog();
    try {
        steps_();
    } catch (const std::exception& e) {
        journal::log(journal::Level::Error, std::string("zatrzymanie: ") + e.what());
    } catch (...) {
        journal::log(journal::Level::Error, "zatrzymanie: nieznany błąd");
    }
    QCoreApplication::quit();
}
