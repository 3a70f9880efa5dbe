/*
 * Turns link and radio signals, together with the port calls its owner makes, into journal lines.
 * The constructor connects both signal sources, and the handlers ask device_ for the port when
 * they run, so a line names the port in use at that moment. The silent_ flag reduces a run of poll
 * outcomes to two lines, one when the values are first cleared and one at the next reply.
 */
#include "LinkJournal.h"

#include "Journal.h"

namespace station {

namespace {

std::string Retry(int seconds) {
    if (seconds <= 0) return "";
    return "; trying again every " + std::to_string(seconds) + " s";
}

}  // namespace

LinkJournal::LinkJournal(LinkModel& model, RadioSetup& radio, std::function<std::string()> device,
                         QObject* parent)
    : QObject(parent), model_(model), device_(std::move(device)) {
    connect(&model_, &LinkModel::faultReported, this, [this](const std::string& why) {
        log("serial port " + device_() + " failed: " + (why.empty() ? "device gone" : why) +
            Retry(retrySeconds_));
    });
    connect(&model_, &LinkModel::writeFailed, this,
            [this] { log("sending to the station on " + device_() + " failed"); });
    // The model reports Cleared again on each further miss, so silent_ lets just the first one
    // through. With three misses kept, the line says 4 replies missed.
    connect(&model_, &LinkModel::polled, this, [this](PollOutcome outcome) {
        if (!model_.serialMode()) return;
        if (outcome == PollOutcome::Cleared && !silent_) {
            silent_ = true;
            log("no answer from the station on " + device_() + ": " +
                std::to_string(kMissedRepliesKept + 1) + " replies missed, values cleared");
        } else if (outcome == PollOutcome::Reply && silent_) {
            silent_ = false;
            log("the station on " + device_() + " answers again");
        }
    });
    connect(&radio, &RadioSetup::channelRead, this,
            [this](int channel) { log("radio channel read: " + ChannelName(channel)); });
    connect(&radio, &RadioSetup::channelTaken, this,
            [this](const std::string& name) { log("radio channel set: " + name); });
}

void LinkJournal::log(const std::string& text) const {
    journal::log(text);
}

void LinkJournal::portOpened(int tries) {
    // A reopened port starts afresh: its first reply is not logged as "answers again", and a new
    // silence gets its own line.
    silent_ = false;
    if (tries > 0)
        log("serial port " + device_() + " open again after " + std::to_string(tries) +
            (tries == 1 ? " try" : " tries"));
    else
        log("serial port " + device_() + " opened");
}

void LinkJournal::portClosed() {
    silent_ = false;
    log("serial port " + device_() + " closed");
}

void LinkJournal::openFailed(const std::string& why, int retrySeconds) {
    log("cannot open serial port " + device_() + ": " + why + Retry(retrySeconds));
}

}  // namespace station
