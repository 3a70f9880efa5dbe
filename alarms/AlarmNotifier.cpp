// Chat lines about alarms to the Notify list (AlarmNotifier.h).
#include "AlarmNotifier.h"

#include <QRegularExpression>
#include <algorithm>

#include "XmppSession.h"

namespace alarms {

QStringList ParseNotifyList(const QString& text) {
    static const QRegularExpression bare(QStringLiteral("^[^@/\\s<>\"'&]+@[^@/\\s<>\"'&]+$"));
    QStringList out;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QString jid = item.trimmed().toLower();
        if (jid.isEmpty() || !bare.match(jid).hasMatch() || out.contains(jid)) continue;
        out.append(jid);
    }
    return out;
}

AlarmNotifier::AlarmNotifier(XmppSession& session, QStringList notify, QObject* parent)
    : QObject(parent), session_(&session), notify_(std::move(notify)) {
    connect(&session, &XmppSession::signedIn, this, &AlarmNotifier::SendWaiting);
}

bool AlarmNotifier::Listed(const QString& bareJid) const {
    return notify_.contains(bareJid.toLower());
}

void AlarmNotifier::Send(const QString& alarm, const QString& line) {
    if (SendNow(line)) {
        Q_EMIT sent(alarm, line);
        return;
    }
    // A newer line takes over the alarm's old place in the queue. `order_` and `waiting_` must
    // hold the same alarms, so both are changed together.
    if (waiting_.find(alarm) == waiting_.end()) {
        if (order_.size() >= kWaitingLines) {
            waiting_.erase(order_.front());
            order_.erase(order_.begin());
        }
        order_.push_back(alarm);
    }
    waiting_[alarm] = line;
}

bool AlarmNotifier::SendTo(const QString& jid, const QString& line) {
    if (!session_ || !session_->SignedIn()) return false;
    return session_->Engine().SendMessageStanza(jid.toStdString(), "", line.toStdString(), "chat");
}

bool AlarmNotifier::SendNow(const QString& line) {
    if (!session_ || !session_->SignedIn()) return false;
    bool any = false;
    // SendTo stands before `||` so that each JID is tried even after one success.
    for (const QString& jid : notify_) any = SendTo(jid, line) || any;
    // One delivery is enough to count as sent, and with an empty list there is nobody to wait for.
    return any || notify_.isEmpty();
}

void AlarmNotifier::SendWaiting() {
    // Both containers are emptied first, because Send queues a line again if it fails, which would
    // alter them during the loop.
    std::vector<QString> order;
    order.swap(order_);
    std::map<QString, QString> waiting;
    waiting.swap(waiting_);
    for (const QString& alarm : order) Send(alarm, waiting[alarm]);
}

}  // namespace alarms
