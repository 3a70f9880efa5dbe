#include "Timers.h"

#include <QTimer>

namespace {

class QtOneShotTimer final : public OneShotTimer {
  public:
    QtOneShotTimer() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTimeout) onTimeout();
        });
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<OneShotTimer> QtTimers::make() {
    return std::make_unique<QtOneShotTimer>();
}
