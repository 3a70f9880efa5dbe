/*
 * Keeps the remote state and tells observers of it by signals. Setters store the value before
 * emitting, so a slot that reads the model back sees the new one; all but setXmppState stay silent
 * when nothing changed. The role is not stored but worked out from the link's mode, and it decides
 * which JID is shown.
 */
#include "RemoteModel.h"

namespace {

RemoteRole RoleOf(station::ConnectionMode mode) {
    switch (mode) {
        case station::ConnectionMode::Server:
            return RemoteRole::Server;
        case station::ConnectionMode::Client:
            return RemoteRole::Client;
        case station::ConnectionMode::Idle:
        case station::ConnectionMode::Serial:
            break;
    }
    return RemoteRole::None;
}

}  // namespace

RemoteModel::RemoteModel(const station::LinkModel& link, QObject* parent)
    : QObject(parent), link_(link) {
    // Idle and Serial both map to None, so a switch between them can announce None twice in a row.
    connect(&link, &station::LinkModel::modeChanged, this,
            [this](station::ConnectionMode mode) { Q_EMIT roleChanged(RoleOf(mode)); });
}

RemoteRole RemoteModel::role() const {
    return RoleOf(link_.mode());
}

void RemoteModel::setServerSwitch(ServerSwitch value) {
    if (switch_ == value) return;
    switch_ = value;
    Q_EMIT serverSwitchChanged(value);
}

void RemoteModel::setServerLight(bool on) {
    if (serverLight_ == on) return;
    serverLight_ = on;
    Q_EMIT serverLightChanged(on);
}

void RemoteModel::setReceiveLight(ReceiveLight light) {
    if (receive_ == light) return;
    receive_ = light;
    Q_EMIT receiveLightChanged(light);
}

void RemoteModel::setXmppState(station::LinkState state) {
    xmpp_ = state;
    Q_EMIT xmppStateChanged(state);
}

void RemoteModel::setSigningIn(bool on) {
    if (signingIn_ == on) return;
    signingIn_ = on;
    Q_EMIT signingInChanged(on);
}

void RemoteModel::setChosenServer(const std::string& fullJid) {
    if (chosen_ == fullJid) return;
    chosen_ = fullJid;
    Q_EMIT chosenServerChanged(chosen_);
}

// The set and the last one served are tracked apart: from an empty model, serving A, B, then A
// again returns true three times but emits attachedChanged only twice.
bool RemoteModel::attach(const std::string& fullJid) {
    if (attached_.insert(fullJid).second) Q_EMIT attachedChanged();
    if (servedLast_ == fullJid) return false;
    servedLast_ = fullJid;
    Q_EMIT servedLastChanged(servedLast_);
    return true;
}

bool RemoteModel::detach(const std::string& fullJid) {
    if (attached_.erase(fullJid) > 0) Q_EMIT attachedChanged();
    // Without the empty test, an empty JID would match a servedLast_ that is already empty and
    // report a change.
    if (fullJid.empty() || servedLast_ != fullJid) return false;
    servedLast_.clear();
    Q_EMIT servedLastChanged(servedLast_);
    return true;
}

void RemoteModel::detachAll() {
    if (!attached_.empty()) {
        attached_.clear();
        Q_EMIT attachedChanged();
    }
    if (servedLast_.empty()) return;
    servedLast_.clear();
    Q_EMIT servedLastChanged(servedLast_);
}

const std::string& RemoteModel::shownJid() const {
    return role() == RemoteRole::Client ? chosen_ : servedLast_;
}
