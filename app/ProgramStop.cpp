#include "ProgramStop.h"

#include <QCoreApplication>
#include <QTimer>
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
    deadline_->start(kDeadlineMs);
    try {
        steps_();
    } catch (const std::exception& e) {
        journal::log(journal::Level::Error, std::string("zatrzymanie: ") + e.what());
    } catch (...) {
        journal::log(journal::Level::Error, "zatrzymanie: nieznany błąd");
    }
    QCoreApplication::quit();
}
