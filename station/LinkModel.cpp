/*
 * Runs the polling cycle and turns its answers into readings, a miss count and a link state.
 * tick() asks the source, whose callback hands the result to applyPoll(), which decodes it, counts
 * a miss, clears the values or stops polling. The mode, linkState_ and silent_ together give the
 * link as the feeds see it, so code that changes one of them calls updateFeedLink() afterwards.
 */
#include "LinkModel.h"

namespace station {

std::string CommunicationFaultText(bool serialMode, const std::string& portName) {
    if (serialMode) return "Wystąpił błąd komunikacji z urządzeniem na porcie " + portName;
    return "Wystąpił błąd zdalnej komunikacji XMPP";
}

LinkModel::LinkModel(const PageMaps& pages, QObject* parent) : QObject(parent), pages_(pages) {}

void LinkModel::setMode(ConnectionMode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    updateFeedLink();
    Q_EMIT modeChanged(mode_);
}

void LinkModel::setLinkState(LinkState state) {
    if (linkState_ == state) return;
    linkState_ = state;
    // Silence belongs to the old link state; a link that has just become Connected shows as Ok
    // until misses clear the readings.
    silent_ = false;
    updateFeedLink();
    Q_EMIT linkStateChanged(linkState_);
}

// Calling this again with the same interval sends no signal, but still polls at once when
// `pollNow` is set.
void LinkModel::startPolling(int intervalMs, bool pollNow) {
    const bool changed = !polling_ || intervalMs_ != intervalMs;
    polling_ = true;
    intervalMs_ = intervalMs;
    if (changed) Q_EMIT pollingChanged(true, intervalMs_);
    if (pollNow) tick();
}

void LinkModel::resumePolling() {
    startPolling(intervalMs_, true);
}

void LinkModel::stopPolling() {
    if (!polling_) return;
    polling_ = false;
    // An answer still on its way carries the old number, so tick()'s callback drops it even if
    // polling has restarted by then.
    ++generation_;
    Q_EMIT pollingChanged(false, intervalMs_);
}

bool LinkModel::tick() {
    if (!polling_) return false;
    if (!source_) {
        // Having no source counts as a miss, so old values are still emptied after enough ticks.
        applyPoll(PollResult::NoAnswer());
        return false;
    }
    if (source_->busy()) {
        ++skippedTicks_;
        return false;
    }
    const unsigned generation = generation_;
    source_->query("at+state?", [this, generation](const PollResult& r) {
        if (generation == generation_) applyPoll(r);
    });
    return true;
}

PollOutcome LinkModel::applyPoll(const PollResult& r) {
    PollOutcome outcome = PollOutcome::Missed;
    switch (r.kind) {
        case PollResult::Kind::Payload:
            // An empty payload leaves the outcome at Missed and is counted below like no answer.
            if (r.payload.empty()) break;
            missedReplies_ = 0;
            DecodeState(pages_, r.payload.data(), static_cast<unsigned>(r.payload.size()),
                        readings_);
            if (clientMode()) rxBlink_ = !rxBlink_;
            outcome = PollOutcome::Reply;
            readingsAt_ = std::chrono::steady_clock::now();
            silent_ = false;
            updateFeedLink();
            Q_EMIT readingsChanged();
            break;
        case PollResult::Kind::NoAnswer:
            break;
        case PollResult::Kind::WriteFailed:
            // Nothing went out: the link is not live any more.
            stopPolling();
            clearReadings();
            // Polling is stopped and the readings are emptied before these signals go out, so a
            // slot sees the final state. In client mode the serial link state is left alone.
            if (serialMode()) setLinkState(LinkState::Error);
            Q_EMIT polled(PollOutcome::WriteFailed);
            Q_EMIT writeFailed();
            return PollOutcome::WriteFailed;
        case PollResult::Kind::Fault:
            stopPolling();
            clearReadings();
            if (serialMode()) setLinkState(LinkState::Error);
            Q_EMIT polled(PollOutcome::Fault);
            Q_EMIT faultReported(r.text);
            return PollOutcome::Fault;
    }
    if (outcome == PollOutcome::Missed) {
        // The count stops at kMissedRepliesKept: misses one to three return Missed, while the
        // fourth and each one after it return Cleared until a payload resets the count.
        if (missedReplies_ < kMissedRepliesKept) {
            ++missedReplies_;
        } else {
            clearReadings();
            silent_ = true;
            updateFeedLink();
            outcome = PollOutcome::Cleared;
        }
    }
    Q_EMIT polled(outcome);
    return outcome;
}

std::optional<std::chrono::milliseconds> LinkModel::readingAge() const {
    if (!readingsAt_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 *readingsAt_);
}

// Server mode counts as serial here; client and idle modes give Closed whatever linkState_ holds.
// The signal goes out on a change alone, so callers may call this freely.
void LinkModel::updateFeedLink() {
    FeedLink link = FeedLink::Closed;
    if (serialMode() && linkState_ == LinkState::Connected)
        link = silent_ ? FeedLink::NoAnswer : FeedLink::Ok;
    else if (serialMode() && linkState_ == LinkState::Error)
        link = FeedLink::Fault;
    if (link == feedLink_) return;
    feedLink_ = link;
    Q_EMIT feedLinkChanged(feedLink_);
}

void LinkModel::clearReadings() {
    readings_ = Readings{};
    readingsAt_.reset();
    Q_EMIT readingsChanged();
}

}  // namespace station
