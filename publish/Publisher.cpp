/*
 * Runs the PubSub exchange as a state machine with at most one request under way. On sign-in both
 * nodes are created or reconfigured, whitelist members are added, and old visitor subscriptions
 * are listed for removal; only then does ready_ allow publishing. next() picks the next request,
 * send() records it as pending_, and answer() matches the reply by id and moves on. New data only
 * sets a due flag and calls next(), so work that arrives during a request waits for its answer.
 * Losing the connection drops the pending request, and the next sign-in starts the whole sequence
 * again.
 */
#include "Publisher.h"

#include "Journal.h"
#include "Senders.h"
#include "Subscriptions.h"
#include "XmlText.h"

namespace publish {

namespace {

constexpr const char* kPubsubNs = "http://jabber.org/protocol/pubsub";
constexpr const char* kOwnerNs = "http://jabber.org/protocol/pubsub#owner";

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// through untouched.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only the value is escaped, so var must be a literal that needs no escaping.
std::string Field(const std::string& var, const std::string& value) {
    return "<field var='" + var + "'><value>" + XmlEscape(value) + "</value></field>";
}

// The defined condition of an <error> answer ("forbidden", "conflict" ...).
std::string Condition(const std::string& content) {
    // Takes the first element opened after the <error> tag, stepping over closing tags. "<error
    // type='cancel'><conflict/></error>" gives "conflict"; an error with nothing inside, or no
    // error at all, gives "".
    const std::size_t error = content.find("<error");
    if (error == std::string::npos) return {};
    std::size_t at = content.find('<', content.find('>', error));
    while (at != std::string::npos && at + 1 < content.size() && content[at + 1] == '/')
        at = content.find('<', at + 1);
    return at == std::string::npos ? std::string() : LocalNameAt(content, at);
}

// The value of the field `var` in a configuration form (its own <value>,
// not those of its <option>s).
std::string FieldValue(const std::string& form, const std::string& var) {
    // The caller passes var with its quotes, so that a name cannot match as part of a longer one.
    const std::size_t field = form.find(var);
    if (field == std::string::npos) return {};
    const std::size_t end = form.find("</field>", field);
    if (end == std::string::npos) return {};
    std::string own = form.substr(field, end - field);
    // Options carry <value> elements of their own and may come before the field's, so they are cut
    // out first. The 9 is the length of "</option>"; an unclosed option takes the rest of the text
    // with it.
    for (std::size_t at; (at = own.find("<option")) != std::string::npos;) {
        const std::size_t close = own.find("</option>", at);
        own.erase(at, close == std::string::npos ? std::string::npos : close + 9 - at);
    }
    const std::size_t value = own.find("<value>");
    if (value == std::string::npos) return {};
    const std::size_t close = own.find("</value>", value);
    return close == std::string::npos ? std::string()
                                      : XmlUnescape(own.substr(value + 7, close - value - 7));
}

// The node's form has the settings the feed needs.
bool HasSettings(const std::string& form, const std::string& access) {
    // These values must match those NodeConfigForm() submits. A value changed only here would fail
    // the check at every sign-in and have an existing node configured again each time.
    const std::pair<const char*, std::string> wanted[] = {
        {"pubsub#access_model", access},
        {"pubsub#publish_model", "publishers"},
        {"pubsub#max_items", "1"},
        {"pubsub#persist_items", "1"},
        {"pubsub#send_last_published_item", "on_sub"},
        {"pubsub#notification_type", "headline"},
    };
    for (const auto& [var, value] : wanted) {
        // Servers may quote attributes either way, and may write booleans as words: persist_items
        // given as "true" is compared as "1". A field that is absent yields "" and so counts as a
        // mismatch.
        std::string got = FieldValue(form, std::string("'") + var + "'");
        if (got.empty()) got = FieldValue(form, std::string("\"") + var + "\"");
        if (got == "true") got = "1";
        if (got == "false") got = "0";
        if (got != value) return false;
    }
    return true;
}

}  // namespace

std::string NodeConfigForm(const std::string& access) {
    return "<x xmlns='jabber:x:data' type='submit'>"
           "<field var='FORM_TYPE' type='hidden'><value>"
           "http://jabber.org/protocol/pubsub#node_config</value></field>" +
           Field("pubsub#access_model", access) + Field("pubsub#publish_model", "publishers") +
           Field("pubsub#max_items", "1") + Field("pubsub#persist_items", "1") +
           Field("pubsub#send_last_published_item", "on_sub") +
           Field("pubsub#notification_type", "headline") + "</x>";
}

// The JSON travels as character data inside one element. The 3 in the reserve covers "</" and ">";
// escaped characters can still make the string grow beyond it.
std::string ItemPayload(const std::string& element, const std::string& json) {
    // Character data needs only these three escaped; quotes, which JSON is
    // full of, stay as they are and keep the item small.
    std::string out = "<" + element + " xmlns='" + kReadingsNs + "'>";
    out.reserve(out.size() + json.size() + element.size() + 3);
    for (char c : json) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out + "</" + element + ">";
}

Publisher::Publisher(XmppSession& session, PublishSettings settings,
                     std::vector<std::string> allowed, QObject* parent)
    : QObject(parent),
      session_(session),
      settings_(std::move(settings)),
      allowed_(std::move(allowed)) {
    // Spaces out the readings. A reading that comes while this runs stays due, and the timeout
    // sends it.
    interval_.setSingleShot(true);
    interval_.setInterval(settings_.minIntervalMs);
    connect(&interval_, &QTimer::timeout, this, [this] { next(); });
    // Marks the last readings due again even if they have not changed. Each publication of
    // readings restarts this timer, so it fires only after a full period without one.
    heartbeat_.setInterval(kHeartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, [this] {
        if (!current_.empty()) currentDue_ = true;
        next();
    });
    chatFold_.setSingleShot(true);
    chatFold_.setInterval(kHeartbeatMs);
    connect(&chatFold_, &QTimer::timeout, this, [this] {
        if (foldedChats_ > 0)
            journal::log("PubSub: jeszcze " + std::to_string(foldedChats_) +
                         " wiadomości od anonimowych gości pozostało bez odpowiedzi");
        foldedChats_ = 0;
    });
    connect(&session_, &XmppSession::signedIn, this, [this] { signedIn(); });
    connect(&session_, &XmppSession::disconnected, this, [this] { lost(); });
    connect(&session_, &XmppSession::iqAnswer, this, &Publisher::answer);
    connect(&session_, &XmppSession::presence, this,
            [this](const QString& from, const QString& type) { onPresence(from, type); });
    connect(&session_, &XmppSession::chatMessage, this,
            [this](const QString& from) { onChat(from); });
    // A session that is already signed in will not signal it again, so setup starts here.
    if (session_.SignedIn()) signedIn();
}

// Only the newest readings are kept. With a ready node, no request under way and an interval of
// 1000 ms, values set at 0, 300 and 600 ms send the first at once and the third at about 1000 ms;
// the second is overwritten.
void Publisher::setCurrent(const std::string& json) {
    if (json == current_) return;
    current_ = json;
    currentDue_ = true;
    next();
}

// Unlike setCurrent() this does not compare, so the same day item handed over twice is published
// twice.
void Publisher::setDay(const std::string& json) {
    day_ = json;
    dayDue_ = true;
    next();
}

// Compares domains without regard to case or resource: with visitorDomain "anon", "x7@Anon/r1" is
// a visitor. With no domain configured nobody is, which also turns off the removals.
bool Publisher::visitor(const std::string& jid) const {
    if (settings_.visitorDomain.empty()) return false;
    const std::string bare = Lower(remote::BareJid(jid));
    const std::size_t at = bare.find('@');
    const std::string domain = at == std::string::npos ? bare : bare.substr(at + 1);
    return domain == Lower(settings_.visitorDomain);
}

// Everything from the previous connection is dropped, as its answers will not come and its queues
// describe old sessions. Both nodes go through setup again, even if they were ready before.
void Publisher::signedIn() {
    setUp_ = {settings_.node, dayNode()};
    members_.clear();
    ready_ = false;
    pending_ = Pending::None;
    removals_.clear();
    queued_.clear();
    // The readings are sent again on this sign-in: the server may have lost them.
    currentDue_ = !current_.empty();
    dayDue_ = !day_.empty();
    heartbeat_.start();
    next();
}

void Publisher::lost() {
    heartbeat_.stop();
    interval_.stop();
    pending_ = Pending::None;
    if (ready_) {
        ready_ = false;
        Q_EMIT readyChanged(false);
    }
}

// Ids run on across sign-ins, so a late answer to an earlier request cannot match the current one.
// Without a "to", the request goes to the account itself, which is how its own PEP node is
// reached.
bool Publisher::send(Pending what, const std::string& node, const std::string& inner, bool owner) {
    pendingId_ = "ps" + std::to_string(++serial_);
    pendingNode_ = node;
    std::string iq =
        "<iq type='" +
        std::string(what == Pending::Subscriptions || what == Pending::ReadConfig ? "get" : "set") +
        "' id='" + pendingId_ + "'";
    if (!settings_.service.empty()) iq += " to='" + XmlEscape(settings_.service) + "'";
    iq += "><pubsub xmlns='" + std::string(owner ? kOwnerNs : kPubsubNs) + "'>" + inner +
          "</pubsub></iq>";
    // pending_ is set only once the text was accepted; otherwise next() would wait for an answer
    // to a request that never left.
    if (!session_.Engine().SendText(iq)) return false;
    pending_ = what;
    return true;
}

// The order is the priority: node setup, then removals, then the day item, then readings. It may
// be called at any time, as it returns while signed out or while a request is open.
void Publisher::next() {
    if (!session_.SignedIn() || pending_ != Pending::None) return;
    const std::string node = XmlEscape(settings_.node);
    if (!setUp_.empty()) {
        // The node stays at the front of setUp_ until its settings are accepted; answer() removes
        // it.
        const std::string n = XmlEscape(setUp_.front());
        send(Pending::Create, setUp_.front(),
             "<create node='" + n + "'/><configure>" + NodeConfigForm(settings_.access) +
                 "</configure>",
             false);
        return;
    }
    if (!removals_.empty()) {
        // The entry is left in the queue while the request is open, because answer() takes the JID
        // from the front for its log line and for queued_.
        const std::string jid = removals_.front();
        send(Pending::Remove, settings_.node,
             "<subscriptions node='" + node + "'><subscription jid='" + XmlEscape(jid) +
                 "' subscription='none'/></subscriptions>",
             true);
        return;
    }
    // Stays false after a failed setup, which is what holds back publishing until the next
    // sign-in.
    if (!ready_) return;
    // The day item ignores the minimum interval; it neither waits for the timer nor starts it.
    if (dayDue_) {
        send(Pending::Publish, dayNode(),
             "<publish node='" + XmlEscape(dayNode()) + "'><item id='day'>" +
                 ItemPayload("day", day_) + "</item></publish>",
             false);
        dayDue_ = false;
        return;
    }
    if (currentDue_ && !interval_.isActive()) {
        send(Pending::Publish, settings_.node,
             "<publish node='" + node + "'><item id='current'>" +
                 ItemPayload("readings", current_) + "</item></publish>",
             false);
        currentDue_ = false;
        interval_.start();
        heartbeat_.start();
    }
}

void Publisher::answer(const QString& id, const QString& type, const std::string& content) {
    // Answers to other requests on the same session end here.
    if (pending_ == Pending::None || id.toStdString() != pendingId_) return;
    const Pending what = pending_;
    // Cleared before the switch, because the branches send follow-up requests that set it anew.
    // The kind and the node are copied for the same reason: send() overwrites pendingNode_.
    pending_ = Pending::None;
    const bool ok = type == QLatin1String("result");
    const std::string node = pendingNode_;
    switch (what) {
        case Pending::Create:
            if (!ok && Condition(content) == "conflict") {
                // The node is there already: its settings are read first.
                send(Pending::ReadConfig, node, "<configure node='" + XmlEscape(node) + "'/>",
                     true);
                return;
            }
            // A created node needs no check of its settings, since the form went along with the
            // request. Any refusal other than "conflict" falls through too, and is handled as a
            // failed setup: "forbidden" skips the ReadConfig condition and ends in the journal.
            [[fallthrough]];
        case Pending::ReadConfig:
            if (what == Pending::ReadConfig && (!ok || !HasSettings(content, settings_.access))) {
                // Other settings (or none to read): brought to these.
                send(Pending::Configure, node,
                     "<configure node='" + XmlEscape(node) + "'>" +
                         NodeConfigForm(settings_.access) + "</configure>",
                     true);
                return;
            }
            [[fallthrough]];
        case Pending::Configure:
            // From ReadConfig only an accepted, matching form gets this far, so a failure here
            // comes from Create or Configure.
            if (!ok) {
                journal::log("PubSub: serwer " +
                             (settings_.service.empty() ? std::string("PEP") : settings_.service) +
                             " nie pozwolił założyć ani ustawić węzła " + node + " (" +
                             Condition(content) +
                             "); publikowanie wstrzymane do następnego "
                             "zalogowania");
                setUp_.clear();
                return;
            }
            if (what == Pending::Configure)
                journal::log("PubSub: węzeł " + node +
                             " miał inne ustawienia; ustawiono je na potrzebne do publikowania");
            // If the other node is still waiting, the break leads to next(), which creates it.
            setUp_.pop_front();
            if (setUp_.empty()) {
                // The whitelist's JIDs become members of both nodes; then the sweep.
                if (settings_.access == "whitelist" && !settings_.subscribers.empty())
                    members_ = {settings_.node, dayNode()};
                // With no members to add, this goes straight to listing the subscriptions.
                nextMembers();
                return;
            }
            break;
        case Pending::Affiliations:
            // A refused member list is only logged; setup goes on and the node can still become
            // ready.
            if (!ok)
                journal::log("PubSub: serwer nie przyjął listy Subscribers dla węzła " + node +
                             " (" + Condition(content) + ")");
            nextMembers();
            return;
        case Pending::Subscriptions:
            if (ok) {
                // Visitors' subscriptions left from before this sign-in:
                // their sessions are gone with the copy's.
                std::size_t at = 0;
                // The space after the name keeps the enclosing "<subscriptions" element from
                // matching.
                while ((at = content.find("<subscription ", at)) != std::string::npos) {
                    const std::size_t end = content.find('>', at);
                    const std::string jid = XmlUnescape(
                        GetAttribute(std::string_view(content).substr(at, end - at), "jid"));
                    at = end;
                    // The size is tested before the insert, so a JID turned away by a full queue
                    // is not left in queued_ and can be queued later.
                    if (visitor(jid) && removals_.size() < kRemovalQueue &&
                        queued_.insert(jid).second)
                        removals_.push_back(jid);
                }
            }
            // Reached even when the list was refused, as cleaning up is no condition for
            // publishing.
            ready_ = true;
            journal::log("PubSub: publikuję w węźle " + settings_.node + " (" +
                         (settings_.service.empty() ? std::string("PEP") : settings_.service) +
                         ", dostęp " + settings_.access + ") jako " + session_.OwnJid());
            // The feed reacts within this call by setting the day item, which may already send a
            // request; the next() after the switch then finds it pending and returns.
            Q_EMIT readyChanged(true);
            break;
        case Pending::Publish:
            if (ok) {
                ++published_;
                // A success arms the log line again, so a run of refusals is reported once.
                refusedLogged_ = false;
                Q_EMIT itemPublished(QString::fromStdString(node), node == dayNode()
                                                                       ? QStringLiteral("day")
                                                                       : QStringLiteral("current"));
            } else {
                ++refused_;
                if (!refusedLogged_)
                    journal::log("PubSub: serwer odrzucił publikację w węźle " + node + " (" +
                                 Condition(content) + "); kolejna próba przy następnym odczycie");
                refusedLogged_ = true;
            }
            break;
        case Pending::Remove:
            // "unexpected-request": that JID had no subscription (a visitor
            // subscribes as its full or as its bare JID; both are tried).
            if (!ok && !removals_.empty() && Condition(content) != "unexpected-request")
                journal::log("PubSub: serwer nie usunął subskrypcji " + removals_.front() + " (" +
                             Condition(content) + ")");
            if (!removals_.empty()) {
                // Leaving queued_ as well lets the same JID be queued again if it comes back.
                queued_.erase(removals_.front());
                removals_.pop_front();
            }
            if (ok) ++removed_;
            break;
        case Pending::None:
            break;
    }
    next();
}

// Sends one member list per call and is called again from each answer. For a whitelist with
// subscribers the sequence is the readings node, the day node, then the list of subscriptions that
// completes the setup.
void Publisher::nextMembers() {
    if (members_.empty()) {
        send(Pending::Subscriptions, settings_.node,
             "<subscriptions node='" + XmlEscape(settings_.node) + "'/>", true);
        return;
    }
    const std::string node = members_.front();
    members_.pop_front();
    std::string list;
    for (const std::string& jid : settings_.subscribers)
        list += "<affiliation jid='" + XmlEscape(jid) + "' affiliation='member'/>";
    send(Pending::Affiliations, node,
         "<affiliations node='" + XmlEscape(node) + "'>" + list + "</affiliations>", true);
}

void Publisher::onPresence(const QString& fromText, const QString& typeText) {
    const std::string from = fromText.toStdString();
    const std::string type = typeText.toStdString();
    if (type == "subscribe") {
        // Answered at once, outside the request queue, because no answer with an id is awaited.
        session_.Engine().SendText(remote::SubscriptionAnswer(from, session_.OwnJid(), allowed_));
        return;
    }
    if (type != "unavailable" || !visitor(from)) return;
    // An anonymous JID is never signed in again: whether it subscribed as
    // its full or its bare JID, the subscription ends with it.
    for (const std::string& jid : {from, std::string(remote::BareJid(from))})
        if (removals_.size() < kRemovalQueue && queued_.insert(jid).second)
            removals_.push_back(jid);
    next();
}

void Publisher::onChat(const QString& fromText) {
    const std::string from = fromText.toStdString();
    if (!visitor(from)) return;
    // No reply; one line, the rest folded into a count a minute later.
    if (chatFold_.isActive()) {
        // The timer runs from the first message and later ones do not extend it. Of five messages
        // within that time, one is logged by name and the timeout reports the other four as a
        // count.
        ++foldedChats_;
        return;
    }
    journal::log("PubSub: wiadomość od anonimowego gościa " + from +
                 " pozostała bez odpowiedzi (goście mogą tylko subskrybować)");
    chatFold_.start();
}

}  // namespace publish
