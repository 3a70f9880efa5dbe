// One XMPP session: owns the engine and its socket and runs the steps of a
// connection (where to connect, direct TLS or STARTTLS with the server's
// certificate checked, the XMPP 1.0 sign-in with SASL and resource binding or
// the old "jabber:iq:auth" one, roster after sign-in, presences into the
// roster), and tells its owner what happened through typed signals. Nothing
// here waits: every step runs from a socket signal or a timer.
#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "Clock.h"
#include "QtXmppSocket.h"
#include "Sasl.h"
#include "SrvOrder.h"
#include "Timers.h"
#include "XMPP.h"

class QTcpSocket;
class QSslSocket;

// What a connection signs in with.
struct XmppAccount {
    std::string server;  // host to connect to (and the domain when `domain` is empty)
    // 0: not set; the domain's SRV records are asked, then the host on 5223
    // (direct TLS) and 5222.
    quint16 port = 0;
    std::string user;
    std::string password;
    std::string resource;
    std::string domain;  // the account's XMPP domain; empty: `server`
    // TLS required: the server's certificate is verified and nothing is
    // signed in over a plain connection. Without it STARTTLS is still taken
    // when the server offers it.
    bool tls = true;
    // With `tls` and a set port: TLS from the first byte (XEP-0368) rather
    // than STARTTLS on a plain connection.
    bool directTls = true;
    // PEM file of the certificates trusted instead of the system's; empty:
    // the system's.
    std::string caFile;
    // The password may go over a connection without TLS (the old sign-in's
    // <password>, SASL PLAIN). Without it such a sign-in is refused before
    // the password is sent; SCRAM, which never sends it, is used either way.
    bool allowPlainPassword = false;
    // From the TCP connect to signed in at most this long; past it the
    // attempt ends (the connect itself is bounded the same).
    int signInSeconds = 30;

    const std::string& Domain() const { return domain.empty() ? server : domain; }
};

class XmppSession : public QObject {
    Q_OBJECT

  public:
    // The kinds of socket failure the window words differently.
    enum class SocketErrorKind {
        General,
        Send,
        Receive,
        Connect,
        Disconnect,
        Accept,
        Lookup,
        Certificate,    // the server's certificate did not verify: nothing was sent
        NoTls,          // TLS required and the server offers none: nothing was signed in
        WeakSignIn,     // the password would go over a plain connection: nothing was sent
        SignInTimeout,  // not signed in within the account's signInSeconds
    };
    Q_ENUM(SocketErrorKind)

    // Where the connection stands: an attempt runs from ConnectToServer
    // (its lookup, connect and sign-in steps) until signed in or given up.
    enum class State { Offline, SigningIn, SignedIn };
    Q_ENUM(State)

    // While signed in: a blank goes out after kBlankAfterMs with nothing
    // sent, a ping (XEP-0199) after kPingAfterMs with nothing received, and
    // a ping unanswered for kPingAnswerMs means the connection is lost.
    static constexpr int kBlankAfterMs = 60000;
    static constexpr int kPingAfterMs = 90000;
    static constexpr int kPingAnswerMs = 30000;

    // Owns socket; a QSslSocket when none is given, made only when first
    // needed (its TLS backend loads OpenSSL). A plain QTcpSocket can
    // carry no TLS, so with it only `tls` false accounts connect. The
    // session itself connects it. The clock and the timers are not owned;
    // without timers the engine keeps its own.
    explicit XmppSession(const Clock& clock, Timers* timers = nullptr, QTcpSocket* socket = nullptr,
                         QObject* parent = nullptr);
    // Over a transport double, which is not owned: nothing connects by
    // itself, and a test runs the transport steps below.
    XmppSession(XmppSocket& transport, const Clock& clock, Timers* timers,
                QObject* parent = nullptr);
    ~XmppSession() override;

    // Starts a connection afresh; an earlier one is dropped first (and
    // reported as disconnected). Without a port the SRV lookup runs first;
    // targets that cannot be reached are tried in turn, and only the last
    // one's failure is reported.
    void ConnectToServer(const XmppAccount& account);
    // Replaces the SRV resolver (QDnsLookup by default); not owned.
    void SetSrvLookup(srv::SrvLookup& lookup);
    // Signs off (unavailable presence, end of stream) and closes once that
    // has gone out; disconnected follows.
    void Leave();
    // Drops the connection at once, and any lookup or further target of the
    // attempt; disconnected follows if it was up.
    void Abort();
    // The engine's chat request: see XMPP::Request.
    bool Request(const std::string& to, const std::string& body, XMPP::ReplyHandler done);

    XMPP& Engine() { return engine_; }
    const XMPP& Engine() const { return engine_; }
    const XmppAccount& Account() const { return account_; }
    QTcpSocket* Socket();  // null over a double
    bool SignedIn() const { return engine_.authenticated; }
    State state() const { return state_; }
    // The domain the server named in its stream header, empty before it.
    const std::string& ServerDomain() const { return engine_.StreamDomain(); }
    std::string OwnJid() const;
    // The kind of the server's last SASL <failure>, for the record.
    sasl::FailureKind LastSignInFailure() const { return saslFailure_; }
    // Bytes written on the current connection (through the real socket).
    std::uint64_t BytesSent() const { return wrapper_ ? wrapper_->BytesSent() : 0; }

    // Transport steps, run by the socket's signals. HandleConnected: the
    // link is ready for the stream (TCP up, or the direct-TLS handshake
    // verified); HandleEncrypted: a TLS handshake has been verified.
    void HandleConnected();
    void HandleEncrypted();
    void HandleReadable();
    void HandleDisconnected();
    void HandleSocketError(SocketErrorKind kind, const QString& text);

    // The kind of a Qt socket error; wasConnected tells a failed connection
    // attempt from a failure on an established one.
    static SocketErrorKind KindOf(QAbstractSocket::SocketError error, bool wasConnected);
    // The message the window shows for a kind.
    static QString ErrorText(SocketErrorKind kind);

  Q_SIGNALS:
    // The transport is up and the stream opening went out.
    void connected();
    void signedIn();
    void signInRefused();
    // The roster's contacts or their recorded presences changed.
    void rosterChanged();
    // The answer to the roster query after sign-in came (after
    // rosterChanged for it).
    void rosterReceived();
    // Every presence, after it went into the roster; type "" is available.
    void presence(const QString& from, const QString& type, const QString& show,
                  const QString& status);
    // A message of type "chat" that is no request's reply; `delayStamps`
    // are the stamps of its delay marks when the server kept it for a
    // while (empty text for a mark without a stamp).
    void chatMessage(const QString& from, const QString& body, const QStringList& delayStamps);
    // Every <iq> of type "result" or "error" (answers to stanzas sent with
    // Engine().SendText), after the engine took it: its id, type and the
    // whole unit's content.
    void iqAnswer(const QString& id, const QString& type, const std::string& content);
    // A message of type "headline" (PubSub notifications): its sender and
    // the whole unit's content.
    void headline(const QString& from, const std::string& content);
    void disconnected();
    void socketError(XmppSession::SocketErrorKind kind, const QString& text);
    // A connection attempt starts (one per target tried).
    void connecting(const QString& host, quint16 port, bool directTls);
    // state() changed.
    void stateChanged(XmppSession::State state);

  private:
    // Where the sign-in stands on the current connection.
    enum class Step { Idle, Header, Features, StartTls, Handshake, Sasl, Bind, Session, Legacy };

    void Init(Timers* timers);
    void TakeEvents();
    void StreamFailed();
    void CloseTransport();
    void Located(const std::vector<srv::ConnectTarget>& targets);
    void TryNextTarget();
    void ConnectFailed(SocketErrorKind kind, const QString& text);
    void CertificateFailed(const QString& detail);
    void SetUpTls(QSslSocket* ssl);

    // The sign-in steps (XmppSignIn.cpp).
    void StreamOpened();
    void NegotiationUnit(const Stanza& stanza, const std::string& unit);
    void ReadFeatures(const std::string& unit);
    void StartLegacy();
    void StartSasl(sasl::Mechanism mechanism);
    void SaslUnit(const Stanza& stanza);
    void BindResult(const Stanza& iq);
    void SessionResult(const Stanza& iq);
    void SignInRefused();
    void Refuse(SocketErrorKind kind);
    void RefusePlainPassword();

    // Deadlines and keepalive (XmppSessionTimers.cpp).
    void SetState(State state);
    void StartDeadline();
    void SignInStalled();
    void StartKeepalive();
    void StopTimers();
    void PingDue();
    void PingUnanswered();
    void TakePingAnswer();
    // The step the sign-in waits in, and the host and port it waits on.
    std::string StepName() const;
    std::string Where() const;

    std::unique_ptr<QtTimers> ownTimers_;
    Timers* timers_;

    void AttachSocket(QTcpSocket* socket);
    QTcpSocket* socket_ = nullptr;  // a child of this object
    std::unique_ptr<QtXmppSocket> wrapper_;
    XmppSocket* transport_;
    XMPP engine_;
    XmppAccount account_;
    bool linkUp_ = false;  // connected and not yet reported as disconnected

    std::unique_ptr<srv::QtSrvLookup> ownLookup_;
    std::unique_ptr<srv::ServerLocator> locator_;
    std::vector<srv::ConnectTarget> targets_;
    std::size_t nextTarget_ = 0;
    unsigned attempt_ = 0;       // counts ConnectToServer calls
    srv::ConnectTarget target_;  // the one being connected
    bool certificateFailed_ = false;

    Step step_ = Step::Idle;
    bool encrypted_ = false;
    bool saslDone_ = false;
    bool sessionRequired_ = false;
    std::unique_ptr<sasl::ScramClient> scram_;
    std::string bindId_;
    std::string sessionId_;
    sasl::FailureKind saslFailure_ = sasl::FailureKind::Other;

    State state_ = State::Offline;
    std::unique_ptr<OneShotTimer> deadline_;    // the sign-in's
    std::unique_ptr<OneShotTimer> blank_;       // nothing sent for a while
    std::unique_ptr<OneShotTimer> pingDue_;     // nothing received for a while
    std::unique_ptr<OneShotTimer> pingAnswer_;  // the ping's answer is late
    std::string pingId_;                        // the ping awaiting its answer
};
