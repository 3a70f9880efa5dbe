/*
 * Gathers the serial link's and the XMPP session's signals into one status text and sends it to
 * systemd when it changes. Session handlers store their wording in xmpp_, then queue an update
 * that reads the link's state afresh. Nothing is sent on construction, so the object has to exist
 * before the port is opened.
 */
#include "ServiceNotify.h"

#include <QTimer>

#include "StationService.h"
#include "SystemdNotify.h"

ServiceNotify::ServiceNotify(StationService& service, QObject* parent)
    : QObject(parent), service_(service) {
    // Without the socket nothing is connected, so update() never runs.
    if (qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) return;
    if (const qint64 period = systemd::WatchdogMs(); period > 0) {
        // Pinged from the event loop: a loop that hangs misses the pings.
        watchdog_ = new QTimer(this);
        // Half the period leaves room for a late ping: 30000 gives 15000 ms. The floor of 1 keeps
        // a period of 1 from becoming a zero interval, which would fire on every turn of the loop.
        watchdog_->setInterval(static_cast<int>(std::max<qint64>(period / 2, 1)));
        connect(watchdog_, &QTimer::timeout, this, [] { systemd::Notify("WATCHDOG=1"); });
        watchdog_->start();
    }
    // The model's state is settled only after the handlers of the same
    // change ran (the reopening is armed after the failed open is shown).
    const auto later = [this] { QTimer::singleShot(0, this, [this] { update(); }); };
    connect(&service_.model(), &station::LinkModel::linkStateChanged, this, later);
    connect(&service_.model(), &station::LinkModel::modeChanged, this, later);
    XmppSession& session = service_.session();
    connect(&session, &XmppSession::connecting, this,
            [this, later](const QString& host, quint16 port, bool) {
                xmpp_ = QStringLiteral("signing in to %1:%2").arg(host).arg(port);
                later();
            });
    connect(&session, &XmppSession::signedIn, this, [this, later] {
        xmpp_ = QStringLiteral("signed in");
        later();
    });
    connect(&session, &XmppSession::signInRefused, this, [this, later] {
        xmpp_ = QStringLiteral("sign-in refused");
        later();
    });
    connect(&session, &XmppSession::disconnected, this, [this, later] {
        xmpp_ = QStringLiteral("not signed in");
        later();
    });
}

void ServiceNotify::update() {
    const bool open = service_.model().linkState() == station::LinkState::Connected;
    const bool retrying = service_.reconnect().retrying();
    QString status = open       ? QStringLiteral("serial port open")
                     : retrying ? QStringLiteral("serial port closed, opening it again")
                                : QStringLiteral("serial port closed");
    // Compares with the exact text the signedIn handler stores; change both together. Serving then
    // replaces it: "serial port open; serving".
    if (service_.model().serverMode() && xmpp_ == QStringLiteral("signed in"))
        status += QStringLiteral("; serving");
    else if (!xmpp_.isEmpty())
        status += QStringLiteral("; ") + xmpp_;
    QString state;
    // A failed first open counts as ready once a retry is armed; later losses of the port change
    // only the status.
    if (!ready_ && (open || retrying)) {
        ready_ = true;
        state = QStringLiteral("READY=1\n");
    }
    // Several signals in one turn queue several updates; the repeats end here. A pending READY=1
    // goes out even with an unchanged status.
    if (status == sent_ && state.isEmpty()) return;
    sent_ = status;
    send(state + QStringLiteral("STATUS=") + status);
}

void ServiceNotify::send(const QString& state) {
    systemd::Notify(state.toStdString());
}
