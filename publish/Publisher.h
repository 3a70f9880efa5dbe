// The station's PubSub publisher over a signed-in XMPP session: at every
// sign-in it creates (or brings back to its settings) the node, lets the
// whitelist's JIDs in, sweeps visitors' subscriptions that outlived them,
// and publishes the latest readings as item "current": when they change,
// at most once every MinIntervalMs and at least once a minute. A refused
// publish is one journal line, and the next change tries again.
//
// The session it publishes on is its own and serves nothing: presence
// subscription requests get the policy's answer, anonymous visitors' chat
// no reply, and a visitor's "unavailable" ends its subscription (removed as
// the node's owner, one request at a time, from a bounded queue).
#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "PublishSettings.h"
#include "XmppSession.h"

namespace publish {

inline constexpr const char* kReadingsNs = "urn:wiatrownik:readings:1";
inline constexpr int kHeartbeatMs = 60000;
inline constexpr std::size_t kRemovalQueue = 4096;

// The stanzas: the node's configuration form, an item's payload.
std::string NodeConfigForm(const std::string& access);
std::string ItemPayload(const std::string& element, const std::string& json);

class Publisher : public QObject {
    Q_OBJECT
  public:
    // `allowed`: the JIDs whose presence subscription is approved.
    Publisher(XmppSession& session, PublishSettings settings, std::vector<std::string> allowed,
              QObject* parent = nullptr);

    // The latest /api/current JSON; published when due.
    void setCurrent(const std::string& json);
    // The latest day JSON; published at once when signed in.
    void setDay(const std::string& json);

    // The node is set up on the current sign-in.
    bool ready() const { return ready_; }
    std::size_t published() const { return published_; }
    std::size_t refused() const { return refused_; }
    std::size_t removed() const { return removed_; }

  Q_SIGNALS:
    void readyChanged(bool ready);
    void itemPublished(const QString& node, const QString& id);

  private:
    enum class Pending {
        None,
        Create,
        ReadConfig,
        Configure,
        Affiliations,
        Subscriptions,
        Publish,
        Remove
    };
    void signedIn();
    void lost();
    void answer(const QString& id, const QString& type, const std::string& content);
    void onPresence(const QString& from, const QString& type);
    void onChat(const QString& from);
    void nextMembers();  // the whitelist's next node, then the sweep
    void next();         // the next step or item, when nothing waits for its answer
    bool send(Pending what, const std::string& node, const std::string& inner, bool owner);
    std::string dayNode() const { return settings_.node + "/day"; }
    bool visitor(const std::string& jid) const;

    XmppSession& session_;
    PublishSettings settings_;
    std::vector<std::string> allowed_;
    QTimer interval_;   // MinIntervalMs since the last publish
    QTimer heartbeat_;  // at least once a minute
    QTimer chatFold_;   // anonymous chat: one line a minute

    // The set-up on this sign-in: the nodes still to make, in order.
    std::deque<std::string> setUp_;
    std::deque<std::string> members_;  // nodes still to get the whitelist
    bool ready_ = false;
    Pending pending_ = Pending::None;
    std::string pendingId_;
    std::string pendingNode_;
    std::uint64_t serial_ = 0;

    std::string current_;
    bool currentDue_ = false;
    std::string day_;
    bool dayDue_ = false;
    bool refusedLogged_ = false;  // one line per run of refusals

    std::deque<std::string> removals_;  // visitors' subscriptions to end
    std::set<std::string> queued_;
    int foldedChats_ = 0;

    std::size_t published_ = 0;
    std::size_t refused_ = 0;
    std::size_t removed_ = 0;
};

}  // namespace publish
