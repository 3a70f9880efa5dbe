// Engine state and bookkeeping: construction, the event table, presences in
// the roster, and the pending IQ queries with their time-out sweep.
#include "XMPP.h"

XMPP::XMPP(XmppSocket* socket, const Clock& clock, Timers* timers)
    : socket_(socket),
      clock_(clock),
      ownTimers_(timers ? nullptr : std::make_unique<QtTimers>()),
      timers_(timers ? timers : ownTimers_.get()) {
    startTime = clock_.now();
    onUnit_ = [this] { AfterUnit(); };
}

XMPP::~XMPP() {
    // Requests still waiting are dropped unanswered: their handlers may
    // refer to objects that are going too.
    for (const PendingRequest& r : requests_) timers_->Cancel(r.deadline);
    if (streamOpen) Leave();
}

void XMPP::PostEvent(const std::string& name) {
    events[name] = current;
}

bool XMPP::GetEvent(const std::string& name, TPL& out) {
    auto it = events.find(name);
    if (it == events.end()) return false;
    out = std::move(it->second);
    events.erase(it);
    return true;
}

void XMPP::UpdatePresence(const TPL& event) {
    const std::size_t slash = event.from.find('/');
    if (slash == std::string::npos) return;  // the server's own and other bare JIDs
    TROSTER& contact = roster[event.from.substr(0, slash)];
    TPRESENCE& presence = contact.presences[event.from.substr(slash + 1)];
    presence.type = event.type;
    presence.show = event.show;
    presence.status = event.status;
}

void XMPP::RemovePendingQuery(const std::string& id, const std::string& from) {
    for (auto it = pendingQueries.begin(); it != pendingQueries.end(); ++it) {
        if (it->id == id && it->to == from) {
            pendingQueries.erase(it);
            return;
        }
    }
}

void XMPP::CheckTimeouts() {
    const std::int64_t now = clock_.now();
    for (auto it = pendingQueries.begin(); it != pendingQueries.end();) {
        if (now - it->sentAt > 5) {
            current.from = it->to;
            current.id = it->id;
            current.queryNs = it->ns;
            PostEvent("iq_query_timeout");
            it = pendingQueries.erase(it);
        } else {
            ++it;
        }
    }
}
