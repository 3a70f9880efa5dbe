// One XMPP session: owns the engine and its socket and runs the steps of a
// connection (account and stream opening on connect, sign-in on the server's
// header, roster after sign-in, presences into the roster), and tells its
// owner what happened through typed signals. Nothing here waits: every step
// runs from a socket signal or a timer.
#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "Clock.h"
#include "QtXmppSocket.h"
#include "Timers.h"
#include "XMPP.h"

class QTcpSocket;

// What a connection signs in with. The server name is both the host that
// is connected to and the domain asked for in the stream opening.
struct XmppAccount {
    std::string server;
    quint16 port = 5222;
    std::string user;
    std::string password;
    std::string resource;
};

class XmppSession : public QObject {
    Q_OBJECT

  public:
    // The kinds of socket failure the window words differently.
    enum class SocketErrorKind { General, Send, Receive, Connect, Disconnect, Accept, Lookup };
    Q_ENUM(SocketErrorKind)

    // Owns socket (a QTcpSocket, or a QSslSocket for an encrypted link); a
    // plain QTcpSocket when none is given. The session itself connects it,
    // so an encrypted link only changes how the connection starts and which
    // signal runs HandleConnected. The clock and the timers are not
    // owned; without timers the engine keeps its own.
    explicit XmppSession(const Clock& clock, Timers* timers = nullptr, QTcpSocket* socket = nullptr,
                         QObject* parent = nullptr);
    // Over a transport double, which is not owned: nothing connects by
    // itself, and a test runs the transport steps below.
    XmppSession(XmppSocket& transport, const Clock& clock, Timers* timers,
                QObject* parent = nullptr);
    ~XmppSession() override;

    // Starts a connection afresh; an earlier one is dropped first (and
    // reported as disconnected).
    void ConnectToServer(const XmppAccount& account);
    // Signs off (unavailable presence, end of stream) and closes once that
    // has gone out; disconnected follows.
    void Leave();
    // Drops the connection at once; disconnected follows if it was up.
    void Abort();
    // The engine's chat request: see XMPP::Request.
    bool Request(const std::string& to, const std::string& body, XMPP::ReplyHandler done);

    XMPP& Engine() { return engine_; }
    const XMPP& Engine() const { return engine_; }
    const XmppAccount& Account() const { return account_; }
    QTcpSocket* Socket() const { return socket_; }  // null over a double
    bool SignedIn() const { return engine_.authenticated; }
    // The domain the server named in its stream header, empty before it.
    const std::string& ServerDomain() const { return engine_.StreamDomain(); }
    std::string OwnJid() const;

    // Transport steps, run by the socket's signals.
    void HandleConnected();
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
    // A message of type "chat" that is no request's reply.
    void chatMessage(const QString& from, const QString& body);
    void disconnected();
    void socketError(XmppSession::SocketErrorKind kind, const QString& text);

  private:
    void TakeEvents();
    void StreamFailed();
    void CloseTransport();

    QTcpSocket* socket_ = nullptr;  // a child of this object
    std::unique_ptr<QtXmppSocket> wrapper_;
    XmppSocket* transport_;
    XMPP engine_;
    XmppAccount account_;
    bool linkUp_ = false;  // connected and not yet reported as disconnected
};
