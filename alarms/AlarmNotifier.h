// Chat lines about alarms to the owners' phones: one short Polish line goes
// to every JID of the Notify list over the copy's XMPP session. While the
// session is signed out the line waits, only the latest per alarm, and goes
// out once it is signed in again. Nothing here reads the station or knows
// what an alarm is; the owner words the line.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <map>
#include <vector>

class XmppSession;

namespace alarms {

// Lines waiting for a sign-in, one per alarm; past this the oldest goes.
inline constexpr std::size_t kWaitingLines = 128;

// "a@b.c, d@e.f" -> the bare JIDs, lower case, without blanks, doubles or
// empty items; an item that is not user@domain is left out.
QStringList ParseNotifyList(const QString& text);

class AlarmNotifier : public QObject {
    Q_OBJECT

  public:
    // The session is not owned and may be gone before the notifier.
    AlarmNotifier(XmppSession& session, QStringList notify, QObject* parent = nullptr);

    void SetNotify(QStringList notify) { notify_ = std::move(notify); }
    const QStringList& Notify() const { return notify_; }
    bool Listed(const QString& bareJid) const;

    // Sends `line` to every Notify JID now when signed in; otherwise keeps
    // it as `alarm`'s latest, which replaces any earlier one of it.
    void Send(const QString& alarm, const QString& line);
    // Sends `line` to one JID now (an answer to a phone); false when not
    // signed in. Nothing is kept.
    bool SendTo(const QString& jid, const QString& line);

    std::size_t Waiting() const { return waiting_.size(); }

  Q_SIGNALS:
    // A line went out to the Notify list.
    void sent(const QString& alarm, const QString& line);

  private:
    void SendWaiting();
    bool SendNow(const QString& line);

    QPointer<XmppSession> session_;
    QStringList notify_;
    // Waiting lines by alarm, and the alarms in the order their line came.
    std::map<QString, QString> waiting_;
    std::vector<QString> order_;
};

}  // namespace alarms
