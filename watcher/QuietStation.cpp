/*
 * Measures quiet on the steady clock from since_, while the lost_ flag makes each loss and each
 * return come out as a change once.
 */
#include "QuietStation.h"

namespace watcher {

void QuietStation::start(Moment now) {
    if (!lost_) since_ = now;
}

QuietStation::Change QuietStation::answered(Moment now) {
    since_ = now;
    available_ = true;
    if (!lost_) return Change::None;
    lost_ = false;
    return Change::Back;
}

void QuietStation::presence(bool available) {
    available_ = available;
}

QuietStation::Change QuietStation::check(Moment now) {
    // With lostAfter_ at 120000 ms, a quiet of 119999 gives None and 120000 gives Lost.
    if (lost_ || now.steady - since_.steady < lostAfter_) return Change::None;
    lost_ = true;
    return Change::Lost;
}

std::chrono::milliseconds QuietStation::untilLost(Moment now) const {
    if (lost_) return std::chrono::milliseconds{0};
    const std::chrono::milliseconds left = lostAfter_ - (now.steady - since_.steady);
    return left.count() > 0 ? left : std::chrono::milliseconds{0};
}

}  // namespace watcher
