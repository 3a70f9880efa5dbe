#include "ProgramStop.h"

#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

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
// event loop) held past the deadline; written by the alarm's handler straight
// to standard error, since the blocked thread may hold the journal.
constexpr char kBlockedLine[] =
    "zatrzymanie zablokowane dłużej niż 2 s: program kończy pracę od razu (status 1)\n";

extern "C" void EndBlockedStop(int) {
    // Only async-signal-safe calls here.
    [[maybe_unused]] const ssize_t written = ::write(2, kBlockedLine, sizeof kBlockedLine - 1);
    ::_exit(ProgramStop::kForcedExitStatus);
}

// The last resort: the kernel's real-time alarm ends the process at the
// deadline whatever the event loop's thread is doing (its handler runs even
// while that thread is blocked in a call). The loop's own timer comes first
// and says so in the journal; the alarm only acts when that timer cannot run.
void ArmDeadlineAlarm() {
    struct sigaction action {};
    action.sa_handler = EndBlockedStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    itimerval when{};
    when.it_value.tv_sec = ProgramStop::kDeadlineMs / 1000;
    when.it_value.tv_usec = (ProgramStop::kDeadlineMs % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &when, nullptr);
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
    ArmDeadlineAlarm();
    try {
        steps_();
    } catch (const std::exception& e) {
        journal::log(journal::Level::Error, std::string("zatrzymanie: ") + e.what());
    } catch (...) {
        journal::log(journal::Level::Error, "zatrzymanie: nieznany błąd");
    }
    QCoreApplication::quit();
}
