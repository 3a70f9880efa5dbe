// The session steps over the socket double, as a conversation: what the
// server says is injected, what the session writes and signals is expected.
#include <gtest/gtest.h>

#include <QStringList>

#include "FakeClock.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "JournalCapture.h"
#include "XmppSession.h"

namespace {

// A server of the old kind, over a plain connection that is allowed, and
// allowed to carry the password.
const XmppAccount kAccount{
    "xmpp.example.net", 5222, "tarvel", "pa&ss", "Klient/h/1", "", false, false, "", true};
// The expected bytes must match exactly, down to the two blanks before the encoding. The stream is
// addressed to the configured host name, while the header that answers it names another domain.
const std::string kOpening =
    "<?xml version='1.0'  encoding='UTF-8'?><stream:stream xmlns=\"jabber:client\" "
    "to=\"xmpp.example.net\" version=\"1.0\" xmlns:stream=\"http://etherx.jabber.org/streams\" "
    "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\">";
// The server's domain differs from the host name, as on many servers.
const std::string kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='example.net'>";
const std::string kAvailable =
    "<presence show=\"available\" ><status>Szczęść Boże</status><c "
    "xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"Bot\" ver=\"1.0\" "
    "/><priority>30</priority></presence>";

// The number is the count of sign-ins by this session, not a constant: a reconnect sends auth_2.
// The account's password "pa&ss" must appear escaped, as "pa&amp;ss".
std::string SignIn(int n) {
    return "<iq id=\"auth_" + std::to_string(n) +
           "\" type=\"set\" to=\"xmpp.example.net\" ><query xmlns=\"jabber:iq:auth\">"
           "<username>tarvel</username><password>pa&amp;ss</password>"
           "<resource>Klient/h/1</resource></query></iq>";
}

// The roster query carries the same number as the sign-in before it, since one query follows each
// successful sign-in. The sender is built from the configured host name, not from the domain in
// the server's header.
std::string RosterQuery(int n) {
    return "<iq from=\"tarvel@xmpp.example.net/Klient/h/1\" id=\"iq_jabber:iq:roster_" +
           std::to_string(n) + "\" type=\"get\" ><query xmlns=\"jabber:iq:roster\"/></iq>";
}

// The conversation records the session's signals as plain strings in the order they are emitted,
// so one comparison checks which came, with what data, and in what order.
struct Conversation {
    Conversation() {
        // A small factory: each call returns a slot that appends the given name. Only the pointer
        // to the name is kept, which is enough for string literals.
        auto note = [this](const char* name) { return [this, name] { signals.push_back(name); }; };
        QObject::connect(&session, &XmppSession::connected, note("connected"));
        QObject::connect(&session, &XmppSession::signedIn, note("signedIn"));
        QObject::connect(&session, &XmppSession::rosterReceived, note("rosterReceived"));
        QObject::connect(&session, &XmppSession::signInRefused, note("signInRefused"));
        QObject::connect(&session, &XmppSession::rosterChanged, note("rosterChanged"));
        QObject::connect(&session, &XmppSession::disconnected, note("disconnected"));
        // The four fields are joined with bars and empty ones stay visible. With an address in
        // front, "|||text" means that type and show are both empty.
        QObject::connect(
            &session, &XmppSession::presence,
            [this](const QString& from, const QString& type, const QString& show,
                   const QString& status) {
                signals.push_back("presence " +
                                  QStringList{from, type, show, status}.join('|').toStdString());
            });
        // Each delay stamp adds its own "|delayed " part. No stamp adds nothing, while a mark with
        // an empty stamp still adds the bare words, so the two can be told apart.
        QObject::connect(
            &session, &XmppSession::chatMessage,
            [this](const QString& from, const QString& body, const QStringList& delayStamps) {
                QString text = from + "|" + body;
                for (const QString& stamp : delayStamps) text += "|delayed " + stamp;
                signals.push_back("chatMessage " + text.toStdString());
            });
    }
    // The text is queued as one read of the socket double and the session is told directly that
    // data is there. No event loop runs, so its effects are complete when this returns.
    void Inject(const std::string& text) {
        socket.reads.push_back(text);
        session.HandleReadable();
    }
    // The session wrote exactly this since the last look.
    void Expect(const std::string& text) { EXPECT_EQ(socket.TakeWrites(), text); }
    // Taking the signals also empties the list, so each check covers only what happened since the
    // one before.
    std::vector<std::string> TakeSignals() { return std::exchange(signals, {}); }

    // This walks through a whole sign-in and checks every step, leaving no writes or signals
    // behind. Pass the number this sign-in has within the session, since the expected ids depend
    // on it: 1 for a new session, 2 after a reconnect.
    void SignIn(int n = 1) {
        socket.connected = true;
        session.ConnectToServer(kAccount);
        session.HandleConnected();
        Expect(kOpening);
        Inject(kHeader);
        // The qualifier picks the free function that builds the expected text. Without it the name
        // would find this member function.
        Expect(::SignIn(n));
        Inject("<iq type='result' id='auth_" + std::to_string(n) + "'/>");
        // The presence and the roster query go out together as soon as the result arrives, the
        // presence first.
        Expect(kAvailable + RosterQuery(n));
        EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"connected", "signedIn"}));
    }

    // The timers need the clock, and the session needs the socket, clock and timers, so the
    // doubles are declared before it and outlive it.
    FakeClock clock;
    FakeTimers timers{&clock};
    FakeXmppSocket socket;
    XmppSession session{socket, clock, &timers};
    std::vector<std::string> signals;
};

TEST(Session, SignInRosterPresencesAndMessages) {
    Conversation c;
    c.SignIn();
    EXPECT_TRUE(c.session.SignedIn());
    // The domain comes from the server's header, whereas the own address below keeps the
    // configured host name. The two differ here on purpose, so that mixing them up would show.
    EXPECT_EQ(c.session.ServerDomain(), "example.net");
    EXPECT_EQ(c.session.OwnJid(), "tarvel@xmpp.example.net/Klient/h/1");

    c.Inject(
        "<iq type='result' id='iq_jabber:iq:roster_1' from='tarvel@example.net'>"
        "<query xmlns='jabber:iq:roster'><item jid='a@example.net' name='A' "
        "subscription='both'/></query></iq>");
    // The roster is already filled when rosterReceived is emitted, as rosterChanged comes first.
    EXPECT_EQ(c.TakeSignals(), (std::vector<std::string>{"rosterChanged", "rosterReceived"}));
    EXPECT_EQ(c.session.Engine().roster.count("a@example.net"), 1u);

    c.Inject(
        "<presence from='tarvel@example.net/Serwer/h/COM3/C000'><show>chat</show>"
        "<status>while( 1 ); ...</status></presence>"
        "<presence from='example.net' type='unavailable'/>");
    // Both presences arrive in one read and are signalled in their order. The one from the own
    // account also changes the roster, and its rosterChanged follows it. The one from the server's
    // bare domain changes nothing there.
    EXPECT_EQ(c.TakeSignals(),
              (std::vector<std::string>{
                  "presence tarvel@example.net/Serwer/h/COM3/C000|||while( 1 ); ...",
                  "rosterChanged", "presence example.net|unavailable||"}));
    // The roster is keyed by the bare address and the presences by the resource. The split is at
    // the first slash, so the rest, "Serwer/h/COM3/C000", stays whole.
    EXPECT_EQ(
        c.session.Engine().roster.at("tarvel@example.net").presences.count("Serwer/h/COM3/C000"),
        1u);

    c.Inject(
        "<message from='b@example.net/x' type='chat'><body>at+state?</body></message>"
        "<message from='b@example.net/x' type='headline'><body>news</body></message>"
        "<message from='b@example.net/x'><body>no type</body></message>");
    // Only the message of type chat becomes a signal. The headline and the one without a type are
    // dropped without a trace.
    EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{"chatMessage b@example.net/x|at+state?"});
    EXPECT_TRUE(c.session.Engine().events.empty()) << "the session takes every event";

    // The chat request: its reply is no chat message.
    std::string reply;
    EXPECT_TRUE(c.session.Request("b@example.net/x", "at+state?",
                                  [&](XMPP::RequestResult, const std::string& r) { reply = r; }));
    c.Expect(
        "<message type=\"chat\" to=\"b@example.net/x\" ><subject></subject>"
        "<body>at+state?</body></message>");
    // The sender and type are the same as in the chat message signalled above. What makes the
    // difference is the waiting request, which takes this message before it can become a signal.
    c.Inject("<message from='b@example.net/x' type='chat'><body>BQE=</body></message>");
    EXPECT_EQ(reply, "BQE=");
    EXPECT_TRUE(c.TakeSignals().empty());
}

// A message the server kept for a signed-out copy carries its delay mark;
// the chat signal hands its stamps on, from either namespace, and only a
// mark of those namespaces counts.
TEST(Session, ChatMessagesCarryTheirDelayStamp) {
    Conversation c;
    c.SignIn();
    // The closing tag is left off, so that each case can put its marks between the body and the
    // end of the message.
    const std::string head = "<message from='b@example.net/x' type='chat'><body>at+state?</body>";
    struct Case {
        std::string marks;
        std::string signal;
    };
    // A mark counts by its namespace, in the newer delay form or the older x form, and its stamp
    // is handed on unparsed. A mark without a stamp still counts and gives an empty one. Several
    // marks keep the order in which they stand in the message.
    const Case cases[] = {
        {"", "chatMessage b@example.net/x|at+state?"},
        {"<delay xmlns='urn:xmpp:delay' from='example.net' stamp='2026-05-04T12:00:00Z'/>",
         "chatMessage b@example.net/x|at+state?|delayed 2026-05-04T12:00:00Z"},
        {"<x xmlns='jabber:x:event'><offline/></x><x xmlns='jabber:x:delay' "
         "stamp='20260504T12:00:00'/>",
         "chatMessage b@example.net/x|at+state?|delayed 20260504T12:00:00"},
        {"<delay xmlns='urn:xmpp:delay'/>", "chatMessage b@example.net/x|at+state?|delayed "},
        {"<delay xmlns='urn:example:other' stamp='2026-05-04T12:00:00Z'/>",
         "chatMessage b@example.net/x|at+state?"},
        // The sender's own mark and the server's: both are handed on.
        {"<delay xmlns='urn:xmpp:delay' stamp='2026-05-04T12:00:09Z'/>"
         "<delay xmlns='urn:xmpp:delay' from='example.net' stamp='2026-05-04T12:00:00Z'/>",
         "chatMessage b@example.net/x|at+state?|delayed 2026-05-04T12:00:09Z|delayed "
         "2026-05-04T12:00:00Z"},
    };
    for (const Case& k : cases) {
        c.Inject(head + k.marks + "</message>");
        EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{k.signal}) << k.marks;
    }
}

TEST(Session, SignInResultsCountOnlyFromTheOwnServer) {
    struct Case {
        std::string from;
        bool accepted;
    } cases[] = {
        {"", true},                    // no sender: the server itself
        {"example.net", true},         // the domain named in the header
        {"xmpp.example.net", true},    // the configured host name
        {"tarvel@example.net", true},  // the own account
        {"tarvel@example.net/Klient/h/1", true},
        {"tarvel@xmpp.example.net", true},
        {"evil@example.net", false},
        {"other.net", false},
        {"tarvel@example.net/Serwer/x", false},
    };
    for (const Case& k : cases) {
        // Every sender gets a new session, since an accepted result would leave the session signed
        // in for the next case.
        Conversation c;
        c.session.ConnectToServer(kAccount);
        c.session.HandleConnected();
        c.Inject(kHeader);
        c.socket.writes.clear();
        EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{"connected"});
        // An empty sender leaves the attribute out altogether, which is not the same as sending it
        // with an empty value.
        const std::string attr = k.from.empty() ? "" : " from='" + k.from + "'";
        c.Inject("<iq type='result' id='auth_1'" + attr + "/>");
        // A result from a stranger is ignored, not treated as a refusal: the session stays as it
        // is and emits nothing.
        EXPECT_EQ(c.session.SignedIn(), k.accepted) << k.from;
        EXPECT_EQ(c.TakeSignals(),
                  k.accepted ? std::vector<std::string>{"signedIn"} : std::vector<std::string>{})
            << k.from;
        // And a roster result from the same sender.
        c.session.Engine().authenticated = true;
        // The signed-in flag was set by hand just before, so a refused sender fails here because
        // of its address and not for want of a sign-in. The accepted senders show too that the id
        // need not be that of the session's own query.
        c.Inject("<iq type='result' id='r'" + attr +
                 "><query xmlns='jabber:iq:roster'><item jid='a@example.net'/></query></iq>");
        EXPECT_EQ(c.session.Engine().roster.size(), k.accepted ? 1u : 0u) << k.from;
    }
}

TEST(Session, RefusedSignIn) {
    Conversation c;
    c.session.ConnectToServer(kAccount);
    c.session.HandleConnected();
    c.Inject(kHeader);
    c.socket.writes.clear();
    // The error has no sender, so it counts as the server's own answer to auth_1.
    c.Inject("<iq type='error' id='auth_1'><error code='401'/></iq>");
    EXPECT_EQ(c.TakeSignals(), (std::vector<std::string>{"connected", "signInRefused"}));
    EXPECT_FALSE(c.session.SignedIn());
    c.Expect("");  // no roster query, no presence, and no sign-off
    // A refusal does not make the session close the link.
    EXPECT_FALSE(c.socket.closed);
}

TEST(Session, DroppedConnectionAndReconnectStartClean) {
    Conversation c;
    c.SignIn();
    // This puts an entry into the roster. Without it the disconnect would have nothing to clear,
    // and no rosterChanged would be expected below.
    c.Inject("<presence from='tarvel@example.net/Serwer/h'/>");
    c.TakeSignals();
    // The server goes away; a request made before still ends at its deadline.
    int noAnswer = 0;
    c.session.Request("tarvel@example.net/Serwer/h", "at+state?",
                      [&](XMPP::RequestResult r, const std::string&) {
                          noAnswer += r == XMPP::RequestResult::NoAnswer;
                      });
    // The bytes of the request are thrown away, because the second sign-in below compares
    // everything written since the last look.
    c.socket.TakeWrites();
    c.socket.connected = false;
    c.session.HandleDisconnected();
    // The roster is emptied before disconnected is emitted, so a slot on that signal already finds
    // the session clean.
    EXPECT_EQ(c.TakeSignals(), (std::vector<std::string>{"rosterChanged", "disconnected"}));
    EXPECT_FALSE(c.session.SignedIn());
    EXPECT_FALSE(c.session.Engine().streamOpen);
    EXPECT_TRUE(c.session.Engine().roster.empty());
    EXPECT_TRUE(c.session.ServerDomain().empty());
    c.session.HandleDisconnected();
    EXPECT_TRUE(c.TakeSignals().empty()) << "one disconnect is told once";
    // Nothing goes out on a dead link, and it says so.
    EXPECT_FALSE(c.session.Request("x@example.net/r", "at+state?", nullptr));
    c.timers.Advance(3000);
    // The clock has not moved since the request, so 3000 ms is exactly its deadline. The
    // disconnect neither ended the request early nor dropped it: the handler ran once, with
    // NoAnswer.
    EXPECT_EQ(noAnswer, 1);

    // A stale half unit from the old connection does not spoil the new one.
    c.socket.connected = true;
    // The unit is cut off inside a tag, before the new connection starts. If that text were kept,
    // the new stream header would be read as its continuation and the sign-in would fail.
    c.Inject("<presence from='a@example.net/r'><sta");
    // The ids go on with 2, so the numbering survives the disconnect and ids of the old connection
    // are not used again.
    c.SignIn(2);
    EXPECT_TRUE(c.session.SignedIn());
}

TEST(Session, StreamErrorsEndTheSession) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"server's stream error",
         "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"},
        {"text that is no XML", "<<<>>>"},
    };
    for (const Case& k : cases) {
        Conversation c;
        c.SignIn();
        // An entry in the roster is needed here too, so that clearing it can be seen as
        // rosterChanged.
        c.Inject("<presence from='tarvel@example.net/Serwer/h'/>");
        c.TakeSignals();
        c.Inject(k.text);
        EXPECT_FALSE(c.session.SignedIn()) << k.name;
        EXPECT_TRUE(c.session.Engine().roster.empty()) << k.name;
        EXPECT_TRUE(c.socket.closed) << k.name;
        // Closing the socket double does not call back into the session, so no disconnected signal
        // is expected at this point, only the cleared roster.
        EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{"rosterChanged"}) << k.name;
        // Sending is over: nothing is written as if signed in.
        c.socket.connected = true;
        c.socket.writes.clear();
        // The socket was marked as connected again just before. The refusal therefore has to come
        // from the session's own state and not from a link that is down.
        EXPECT_FALSE(c.session.Request("a@example.net/r", "at+state?", nullptr)) << k.name;
        c.Expect("");
    }
}

TEST(Session, LeaveSignsOffAndCloses) {
    Conversation c;
    c.SignIn();
    c.session.Leave();
    // The unavailable presence must come before the closing stream tag, as that tag ends the
    // stream and nothing may follow it. Both are written before the socket is closed.
    c.Expect(
        "<presence type=\"unavailable\" show=\"\" ><status>Do widzenia!</status><c "
        "xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"Bot\" ver=\"1.0\" "
        "/><priority>0</priority></presence></stream:stream>");
    EXPECT_TRUE(c.socket.closed);
}

// While signed in the link is kept alive and watched: a blank after 60 s
// with nothing sent, a ping after 90 s with nothing received; a server that
// stops answering pings is a lost connection, reported as a disconnect.
TEST(Session, KeepaliveAndAServerThatStopsAnsweringPings) {
    // The capture is declared before the conversation, so it is still there while the session is
    // being destroyed.
    JournalCapture journal;
    Conversation c;
    c.SignIn();
    EXPECT_EQ(c.session.state(), XmppSession::State::SignedIn);
    // Counted from the sign-in, this stops at 59,999 ms, where nothing may have been written yet.
    // The next millisecond brings the blank.
    c.timers.Advance(XmppSession::kBlankAfterMs - 1);
    c.Expect("");
    c.timers.Advance(1);
    c.Expect(" ");
    // Heard from the server at 60 s: the ping waits 90 s from then.
    c.Inject("<presence from='a@example.net/r'/>");
    c.TakeSignals();
    c.timers.Advance(XmppSession::kPingAfterMs - 1);
    // This is 149,999 ms after the sign-in, 90 s less one millisecond since the presence. Further
    // blanks may have gone out by now, so the check looks only for a ping instead of comparing all
    // the writes.
    EXPECT_EQ(c.socket.TakeWrites().find("urn:xmpp:ping"), std::string::npos);
    c.timers.Advance(1);
    const std::string ping =
        "<iq type=\"get\" id=\"ping_1\" to=\"xmpp.example.net\"><ping "
        "xmlns=\"urn:xmpp:ping\"/></iq>";
    c.Expect(ping);
    // Answered: nothing more happens.
    c.Inject("<iq type='result' id='ping_1' from='example.net'/>");
    // The time allowed for an answer runs out without effect, as the result with the ping's id has
    // arrived.
    c.timers.Advance(XmppSession::kPingAnswerMs);
    EXPECT_TRUE(c.session.SignedIn());
    EXPECT_TRUE(c.TakeSignals().empty());

    // The next ping goes unanswered.
    c.timers.Advance(XmppSession::kPingAfterMs - XmppSession::kPingAnswerMs);
    EXPECT_NE(c.socket.TakeWrites().find("id=\"ping_2\""), std::string::npos);
    // At 269,999 ms the link is still open, and at 270 s, 30 s after the second ping, it is given
    // up.
    c.timers.Advance(XmppSession::kPingAnswerMs - 1);
    EXPECT_FALSE(c.socket.closed);
    c.timers.Advance(1);
    EXPECT_TRUE(c.socket.closed);
    // Here the session itself reports the disconnect, without a call of HandleDisconnected,
    // because a silent server may never cause the socket to report one.
    EXPECT_EQ(c.TakeSignals(), (std::vector<std::string>{"rosterChanged", "disconnected"}));
    EXPECT_EQ(c.session.state(), XmppSession::State::Offline);
    ASSERT_FALSE(journal.lines.empty());
    EXPECT_NE(journal.lines.back().find("XMPP server xmpp.example.net:5222 did not answer a ping "
                                        "within 30 s: connection lost"),
              std::string::npos)
        << journal.lines.back();
    // Nothing runs on after the loss.
    c.timers.Advance(10 * XmppSession::kPingAfterMs);
    // No blank, ping or answer timer may be left after the loss, or it would act on a closed link.
    EXPECT_EQ(c.timers.Pending(), 0u);
}

TEST(Session, SocketErrorKindsAndTexts) {
    using E = QAbstractSocket::SocketError;
    using K = XmppSession::SocketErrorKind;
    struct Case {
        E error;
        bool connected;
        K kind;
        const char* text;
    } cases[] = {
        {E::HostNotFoundError, false, K::Lookup, "Brak dostępu do sieci internetowej"},
        {E::ConnectionRefusedError, false, K::Connect, "Błąd w połączeniu z serwerem."},
        {E::SocketTimeoutError, false, K::Connect, "Błąd w połączeniu z serwerem."},
        {E::NetworkError, false, K::Connect, "Błąd w połączeniu z serwerem."},
        {E::NetworkError, true, K::Receive, "Błąd w odbieraniu danych"},
        {E::RemoteHostClosedError, true, K::Disconnect, "Błąd w rozłączaniu "},
        {E::SocketAccessError, false, K::General, "Wystąpił nieokreślony błąd w komunikacji"},
        {E::UnknownSocketError, true, K::General, "Wystąpił nieokreślony błąd w komunikacji"},
    };
    // The same socket error can mean different things depending on the link: a NetworkError is a
    // Connect failure before the connection stands and a Receive failure afterwards. The kind then
    // chooses the text, whose trailing blank, where there is one, is part of the comparison.
    for (const Case& k : cases) {
        const K kind = XmppSession::KindOf(k.error, k.connected);
        EXPECT_EQ(kind, k.kind) << static_cast<int>(k.error);
        EXPECT_EQ(XmppSession::ErrorText(kind).toStdString(), k.text);
    }
    // Send and Accept do not come out of KindOf in the table above, so their texts are asked for
    // directly.
    EXPECT_EQ(XmppSession::ErrorText(K::Send).toStdString(), "Błąd w wysyłaniu ");
    EXPECT_EQ(XmppSession::ErrorText(K::Accept).toStdString(),
              "Błąd przy próbie akceptacji połączenia klienta");
}

}  // namespace
