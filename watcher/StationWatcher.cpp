#include "StationWatcher.h"

#include <QDateTime>
#include <algorithm>

#include "AlarmNotifier.h"
#include "ClientPacket.h"
#include "Journal.h"
#include "Senders.h"
#include "Timers.h"
#include "XmlText.h"
#include "XmppSession.h"

namespace watcher {

namespace {

// The role word the serving copy's resource starts with.
constexpr const char* kServerRole = "Serwer";
constexpr const char* kStateQuery = "at+state?";
// The subject under which the lost/back lines wait while signed out: one
// subject, so only the latest of the two goes out.
constexpr const char* kSubject = "station";

std::string Fold(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toLower()
        .toStdString();
}

}  // namespace

std::string LostLine(const std::string& station, std::int64_t sinceWallSeconds) {
    const QString at =
        QDateTime::fromSecsSinceEpoch(sinceWallSeconds).toString(QStringLiteral("HH:mm"));
    return "Stacja " + station + " nie odpowiada od " + at.toStdString();
}

std::string BackLine(const std::string& station) {
    return "Stacja " + station + " znów działa";
}

StationWatcher::StationWatcher(XmppSession& session, alarms::AlarmNotifier& notice,
                               WatchSettings settings, Timers& timers, const Clock& wall,
                               QObject* parent)
    : QObject(parent),
      session_(session),
      notice_(notice),
      settings_(std::move(settings)),
      timers_(timers),
      wall_(wall),
      quiet_(settings_.lostAfter) {
    bare_ = Fold(remote::BareJid(settings_.station));
    bareGiven_ = settings_.station.find('/') == std::string::npos;
    target_ = settings_.station;
    ask_ = timers_.make();
    ask_->onTimeout = [this] {
        ask_->start(static_cast<int>(settings_.every.count()));
        ask();
    };
    lostCheck_ = timers_.make();
    lostCheck_->onTimeout = [this] { lostCheck(); };
    connect(&session_, &XmppSession::signedIn, this, [this] { onSignedIn(); });
    connect(&session_, &XmppSession::disconnected, this, [this] { onSignedOut(); });
    connect(&session_, &XmppSession::rosterReceived, this, [this] { askToFollow(); });
    connect(&session_, &XmppSession::presence, this,
            [this](const QString& from, const QString& type, const QString&, const QString&) {
                onPresence(from, type);
            });
    connect(&session_, &XmppSession::chatMessage, this,
            [this](const QString& from, const QString& body, const QStringList&) {
                onChat(from, body);
            });
}

StationWatcher::~StationWatcher() = default;

Moment StationWatcher::now() const {
    return Moment{std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::nanoseconds(timers_.NowNs())),
                  wall_.now()};
}

void StationWatcher::onSignedIn() {
    quiet_.start(now());
    pending_ = false;
    ask();
    ask_->start(static_cast<int>(settings_.every.count()));
    armLostCheck();
}

void StationWatcher::askToFollow() {
    // Another account sees the copy's presence only with a subscription;
    // a serving copy approves one from its AllowedClients. Its own account
    // sees it anyway.
    const std::string own = Fold(remote::BareJid(session_.OwnJid()));
    if (own == bare_) return;
    for (const auto& [jid, contact] : session_.Engine().roster)
        if (Fold(jid) == bare_ && (contact.subscription == "to" || contact.subscription == "both"))
            return;
    session_.Engine().SendText("<presence to=\"" + XmlEscape(remote::BareJid(settings_.station)) +
                               "\" type=\"subscribe\"/>");
}

void StationWatcher::onSignedOut() {
    ask_->stop();
    lostCheck_->stop();
    pending_ = false;
}

void StationWatcher::ask() {
    if (pending_ || !quiet_.shouldAsk() || !session_.SignedIn()) return;
    pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    const std::string to = target_;
    session_.Request(
        to, kStateQuery, [this, alive, to](XMPP::RequestResult result, const std::string& reply) {
            if (alive.expired()) return;
            pending_ = false;
            if (result == XMPP::RequestResult::Answered && remote::CheckClientPacket(reply))
                answered(to);
        });
}

void StationWatcher::answered(const std::string& from) {
    // A bare JID is asked at the resource that answered from now on.
    if (bareGiven_ && from.find('/') != std::string::npos) target_ = from;
    Q_EMIT heard();
    if (quiet_.answered(now()) == QuietStation::Change::Back) {
        const std::string line = BackLine(std::string(remote::BareJid(settings_.station)));
        journal::log(line);
        notice_.Send(QString::fromLatin1(kSubject), QString::fromStdString(line));
        Q_EMIT back();
    }
    armLostCheck();
}

void StationWatcher::armLostCheck() {
    if (quiet_.lost()) {
        lostCheck_->stop();
        return;
    }
    // A little past the deadline, so the check finds it due.
    lostCheck_->start(static_cast<int>(quiet_.untilLost(now()).count()) + 10);
}

void StationWatcher::lostCheck() {
    if (quiet_.check(now()) != QuietStation::Change::Lost) return armLostCheck();
    const std::string line =
        LostLine(std::string(remote::BareJid(settings_.station)), quiet_.quietSinceWall());
    journal::log(journal::Level::Warning, line);
    notice_.Send(QString::fromLatin1(kSubject), QString::fromStdString(line));
    // A copy that comes back under another resource still gets the
    // questions given to its bare JID.
    if (bareGiven_) target_ = settings_.station;
    Q_EMIT lost();
}

bool StationWatcher::fromStation(const std::string& from) const {
    const std::size_t slash = from.find('/');
    if (slash == std::string::npos || Fold(remote::BareJid(from)) != bare_) return false;
    if (!bareGiven_) {
        const std::size_t own = settings_.station.find('/');
        return from.compare(slash, std::string::npos, settings_.station, own) == 0;
    }
    const std::string_view role = kServerRole;
    return from.compare(slash + 1, role.size(), role) == 0;
}

void StationWatcher::onPresence(const QString& from, const QString& type) {
    const std::string jid = from.toStdString();
    if (!fromStation(jid)) return;
    if (type == QStringLiteral("unavailable")) {
        if (jid == target_ || !bareGiven_) quiet_.presence(false);
        return;
    }
    if (!type.isEmpty()) return;  // subscriptions, probes, errors
    const bool wasGone = !quiet_.shouldAsk();
    if (bareGiven_) target_ = jid;
    quiet_.presence(true);
    // Back in the list: asked at once rather than at the next beat.
    if (wasGone) ask();
}

void StationWatcher::onChat(const QString& from, const QString& body) {
    // A late answer, or one from the resource behind a bare JID: it is
    // the station's state all the same.
    const std::string jid = from.toStdString();
    if (!fromStation(jid) || !remote::CheckClientPacket(body.toStdString())) return;
    answered(jid);
}

}  // namespace watcher
