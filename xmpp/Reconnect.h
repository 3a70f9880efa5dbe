// Signing in again after the XMPP server dropped the connection or could
// not be reached, for a copy that runs unattended: the first try 5 s after
// the loss, each further wait twice the last, up to 5 minutes; a sign-in
// starts the next loss at 5 s again. The policy observes the session's
// signals and calls ConnectToServer itself, through the timers seam. It is
// armed by Start and disarmed by Stop, so a deliberate sign-off is never
// undone; a refused sign-in disarms it too (a wrong password does not get
// better by asking again, and servers lock accounts that keep trying).
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "Backoff.h"
#include "Timers.h"
#include "XmppSession.h"

class XmppReconnect : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFirstDelayMs = Backoff::kFirstDelayMs;
    static constexpr int kMaxDelayMs = Backoff::kMaxDelayMs;
    // A try that is not signed in within the account's signInSeconds is
    // ended by the session and counts as failed (a server that accepts and
    // then says nothing).

    XmppReconnect(XmppSession& session, Timers& timers, QObject* parent = nullptr);
    ~XmppReconnect() override;

    // Connects with `account` and keeps the session signed in from now on.
    void Start(const XmppAccount& account);
    // No more tries (the owner signs off or closes).
    void Stop();

    bool Armed() const { return armed_; }
    // A try is scheduled.
    bool Waiting() const { return wait_->isActive(); }
    // Tries since the connection was lost.
    int Tries() const { return tries_; }
    // The wait before the next try after a further loss.
    int NextDelayMs() const { return backoff_.peek(); }

  Q_SIGNALS:
    // A try starts now (the `tries`th since the loss).
    void tryingAgain(int tries);
    // Signed in again after `tries` tries.
    void signedInAgain(int tries);

  private:
    void Lost(const std::string& why);
    void Try();
    void SignedIn();
    std::string Server() const;

    XmppSession& session_;
    std::unique_ptr<OneShotTimer> wait_;
    XmppAccount account_;
    bool armed_ = false;
    bool inTry_ = false;
    bool reported_ = false;  // this loss is in the journal already
    int tries_ = 0;
    Backoff backoff_;
};
