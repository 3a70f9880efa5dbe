#include "Timers.h"

#include <QTimer>

QtTimers::QtTimers() = default;

QtTimers::~QtTimers() = default;

Timers::Id QtTimers::Start(int msecs, std::function<void()> task) {
    const Id id = next_++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { Fire(id); });
    timer->start(msecs < 0 ? 0 : msecs);
    timers_.emplace(id, std::move(timer));
    tasks_.emplace(id, std::move(task));
    return id;
}

void QtTimers::Cancel(Id id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    // Cancelling from inside the timer's own task: the QTimer is still in
    // its signal, so it goes later.
    it->second.release()->deleteLater();
    timers_.erase(it);
    tasks_.erase(id);
}

void QtTimers::Fire(Id id) {
    auto task = tasks_.find(id);
    if (task == tasks_.end()) return;
    std::function<void()> run = std::move(task->second);
    tasks_.erase(task);
    auto timer = timers_.find(id);
    timer->second.release()->deleteLater();  // we are inside its timeout signal
    timers_.erase(timer);
    run();
}

std::unique_ptr<OneShotTimer> Timers::make() {
    return std::make_unique<OneShotTimer>(*this);
}

void OneShotTimer::start(int ms) {
    stop();
    id_ = timers_.Start(ms, [this] {
        id_ = 0;
        if (onTimeout) onTimeout();
    });
}

void OneShotTimer::stop() {
    if (id_ == 0) return;
    timers_.Cancel(id_);
    id_ = 0;
}
