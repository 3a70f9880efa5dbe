// The XMPP 1.0 sign-in over the socket double, as a conversation: STARTTLS,
// SASL, binding and the session request, the legacy fallback, and the
// servers that are refused before any credentials go out.
#include <gtest/gtest.h>

#include "Base64.h"
#include "FakeClock.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "XmppSession.h"

namespace {

// Plays the server's side of a sign-in against an `XmppSession` and checks the exact bytes it
// writes, the signals it emits and the errors it reports. `Conversation` owns the session with its
// doubles and opens the stream in its constructor, so a test starts at the server's first answer.
// From there `Inject` feeds server text and `Expect` takes what was written since the last look.
// Because taking empties the record, the steps of a test have to stay in order. The stream opening
// is expected again after TLS starts and after SASL succeeds, since both restart the stream.
const std::string kOpening =
    "<?xml version='1.0'  encoding='UTF-8'?><stream:stream xmlns=\"jabber:client\" "
    "to=\"example.net\" version=\"1.0\" xmlns:stream=\"http://etherx.jabber.org/streams\" "
    "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\">";
const std::string kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='example.net' version='1.0'>";
// Differs from the header above in having no version attribute. That alone marks the server as an
// old one: the tests inject it without any features after it and expect a decision at once.
const std::string kOldHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s0' from='example.net'>";
// Even with `<required/>` in the offer, the session is the one to ask for TLS, and it must wait
// for `<proceed>` before the handshake.
const std::string kStartTls =
    "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>";
// Compared byte for byte, odd spaces included. It is expected as the first thing written after
// sign-in, ahead of the roster query.
const std::string kAvailable =
    "<presence show=\"available\" ><status>Szczęść Boże</status><c "
    "xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"Bot\" ver=\"1.0\" "
    "/><priority>30</priority></presence>";

std::string Features(const std::string& inner) {
    return "<stream:features>" + inner + "</stream:features>";
}

std::string Mechanisms(std::initializer_list<const char*> names) {
    std::string m = "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
    for (const char* n : names) m += std::string("<mechanism>") + n + "</mechanism>";
    return m + "</mechanisms>";
}

std::string B64(const std::string& s) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Server and domain differ on purpose: the expected opening and the legacy request are addressed
// to `example.net`, so using the host reached instead would fail the comparison.
XmppAccount Account(bool tls, bool allowPlain) {
    XmppAccount a;
    a.server = "xmpp.example.net";  // the host reached
    a.domain = "example.net";
    a.port = 5222;
    a.user = "tarvel";
    // The ampersand tells the two sign-in ways apart: SASL PLAIN must carry it raw inside Base64,
    // while the legacy request must escape it as XML text.
    a.password = "pa&ss";
    a.resource = "Klient/h/1";
    a.tls = tls;
    a.directTls = false;
    a.allowPlainPassword = allowPlain;
    return a;
}

struct Conversation {
    explicit Conversation(bool tls, bool direct = false, bool allowPlain = false) {
        QObject::connect(&session, &XmppSession::signedIn,
                         [this] { signals.push_back("signedIn"); });
        QObject::connect(&session, &XmppSession::signInRefused,
                         [this] { signals.push_back("signInRefused"); });
        QObject::connect(&session, &XmppSession::disconnected,
                         [this] { signals.push_back("disconnected"); });
        QObject::connect(
            &session, &XmppSession::socketError,
            [this](XmppSession::SocketErrorKind kind, const QString&) { errors.push_back(kind); });
        // Set before connecting, so that with direct TLS the session finds the link encrypted from
        // its first step.
        socket.encrypted = direct;
        session.ConnectToServer(Account(tls, allowPlain));
        session.HandleConnected();
        // Takes the opening out of the written record; a later `Expect("")` therefore means that
        // nothing followed it.
        Expect(kOpening);
    }
    // One call is one read from the socket, and it may hold several stanzas, as when the header
    // and the features arrive together. The session handles it before the call returns, so results
    // can be checked right after.
    void Inject(const std::string& text) {
        socket.reads.push_back(text);
        session.HandleReadable();
    }
    void Expect(const std::string& text) { EXPECT_EQ(socket.TakeWrites(), text); }
    // Leaves the list empty, so each call returns just the signals since the previous one.
    // `errors` is not emptied this way and collects over the whole conversation.
    std::vector<std::string> TakeSignals() { return std::exchange(signals, {}); }

    // STARTTLS from the server's offer to the restarted stream.
    void StartTls() {
        // PLAIN is offered next to STARTTLS while the link is still plain. The session has to pass
        // it over and write the TLS request alone.
        Inject(kHeader + Features(kStartTls + Mechanisms({"PLAIN"})));
        Expect("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
        Inject("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
        EXPECT_EQ(socket.startTlsCalls, 1);
        Expect("");  // nothing while the handshake runs
        // The double does not encrypt by itself. The flag has to be set before `HandleEncrypted`,
        // as it would be on a socket whose handshake has finished.
        socket.encrypted = true;
        session.HandleEncrypted();
        Expect(kOpening);
    }

    // Members are built in this order: the timers take the clock's address, and the session takes
    // the socket, the clock and the timers, so it has to come after them.
    FakeClock clock;
    FakeTimers timers{&clock};
    FakeXmppSocket socket;
    XmppSession session{socket, clock, &timers};
    std::vector<std::string> signals;
    std::vector<XmppSession::SocketErrorKind> errors;
};

TEST(SignIn, StartTlsPlainBindAndSession) {
    Conversation c(true);
    c.StartTls();
    // The account does not allow a plain password, yet PLAIN is accepted here because the link is
    // encrypted by now. The unfamiliar `X-OAUTH2` beside it must not get in the way.
    c.Inject(kHeader + Features(Mechanisms({"PLAIN", "X-OAUTH2"})));
    // The length is given because the text starts with a NUL, at which a plain C string would end.
    // It adds up as 1 + 6 + 1 + 5 = 13: NUL, `tarvel`, NUL, `pa&ss`.
    c.Expect("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
             B64(std::string("\0tarvel\0pa&ss", 13)) + "</auth>");
    c.Inject("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    c.Expect(kOpening);
    c.Inject(kHeader + Features("<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
                                "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/>"));
    c.Expect(
        "<iq type=\"set\" id=\"bind_1\"><bind xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\">"
        "<resource>Klient/h/1</resource></bind></iq>");
    // SASL success alone is not reported as signed in; binding is still open.
    EXPECT_TRUE(c.TakeSignals().empty());
    // An answer to something else is no bind result.
    c.Inject("<iq type='result' id='other'/>");
    c.Expect("");
    // The server grants another resource than the one asked for, with `-x7` added. The session
    // must adopt the granted JID and not the one from the account.
    c.Inject(
        "<iq type='result' id='bind_1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
        "<jid>tarvel@example.net/Klient/h/1-x7</jid></bind></iq>");
    c.Expect(
        "<iq type=\"set\" id=\"sess_1\"><session "
        "xmlns=\"urn:ietf:params:xml:ns:xmpp-session\"/></iq>");
    // The session feature came without `<optional/>`, so the sign-in stays incomplete until
    // `sess_1` is answered.
    EXPECT_FALSE(c.session.SignedIn());
    c.Inject("<iq type='result' id='sess_1'/>");
    EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{"signedIn"});
    EXPECT_TRUE(c.session.SignedIn());
    // The bound JID is the own one from now on, in what goes out as well.
    EXPECT_EQ(c.session.OwnJid(), "tarvel@example.net/Klient/h/1-x7");
    c.Expect(kAvailable +
             "<iq from=\"tarvel@example.net/Klient/h/1-x7\" id=\"iq_jabber:iq:roster_1\" "
             "type=\"get\" ><query xmlns=\"jabber:iq:roster\"/></iq>");
    EXPECT_EQ(c.session.Engine().idCounters["auth"], 0u) << "no legacy request";
    EXPECT_TRUE(c.errors.empty());
}

TEST(SignIn, SessionRequestOnlyWhenTheServerStillNeedsIt) {
    struct Case {
        const char* name;
        std::string sessionFeature;
        bool asked;
    } cases[] = {
        {"no session feature", "", false},
        {"optional", "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session>",
         false},
        {"required", "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/>", true},
    };
    for (const Case& k : cases) {
        // The account does not ask for TLS and does not allow a plain password; PLAIN goes out
        // because the socket is already encrypted.
        Conversation c(false, true);  // direct TLS: encrypted from the start
        c.Inject(kHeader + Features(Mechanisms({"PLAIN"})));
        // Drops the auth request, whose text another test checks, so that the next `Expect` sees
        // the stream opening alone.
        c.socket.TakeWrites();
        c.Inject("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
        c.Expect(kOpening);
        c.Inject(kHeader +
                 Features("<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>" + k.sessionFeature));
        c.socket.TakeWrites();
        c.Inject("<iq type='result' id='bind_1'><bind><jid>tarvel@example.net/r</jid></bind></iq>");
        const std::string written = c.socket.TakeWrites();
        // The namespace appears in the output just when a session request was written. Without
        // one, the same answer completes the sign-in and the presence and roster query are written
        // instead.
        EXPECT_EQ(written.find("xmpp-session") != std::string::npos, k.asked) << k.name;
        // Where the request was sent, its answer is still outstanding at this point, so the
        // session is not signed in yet.
        EXPECT_EQ(c.session.SignedIn(), !k.asked) << k.name;
    }
}

TEST(SignIn, RefusedBeforeAnyCredentials) {
    using K = XmppSession::SocketErrorKind;
    struct Case {
        const char* name;
        // Whether the account insists on TLS. It decides the kind of error: with it the rows
        // expect `NoTls`, even where SCRAM is offered, and without it `WeakSignIn`.
        bool tls;
        std::string server;
        K kind;
    } cases[] = {
        {"PLAIN alone on a plain link", false, kHeader + Features(Mechanisms({"PLAIN"})),
         K::WeakSignIn},
        // The old request carries the password too: a server stripped of its
        // STARTTLS and mechanisms on the way gets nothing.
        {"an old server on a plain link", false, kOldHeader, K::WeakSignIn},
        {"no SASL and no TLS on a plain link", false, kHeader + Features(""), K::WeakSignIn},
        {"TLS required, none offered", true, kHeader + Features(Mechanisms({"SCRAM-SHA-1"})),
         K::NoTls},
        {"TLS required, an old server", true, kOldHeader, K::NoTls},
        {"TLS required, no SASL and no TLS", true, kHeader + Features(""), K::NoTls},
    };
    for (const Case& k : cases) {
        // The link is plain and a plain password is not allowed in any row, as both parameters
        // keep their defaults.
        Conversation c(k.tls);
        c.Inject(k.server);
        c.Expect("");  // not a byte more than the stream opening
        // Comparing the whole list also proves that the refusal is reported once, not again when
        // the socket is closed.
        EXPECT_EQ(c.errors, std::vector<XmppSession::SocketErrorKind>{k.kind}) << k.name;
        EXPECT_TRUE(c.socket.closed) << k.name;
        EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{"disconnected"}) << k.name;
        EXPECT_FALSE(XmppSession::ErrorText(k.kind).isEmpty());
    }
}

// Reached in two ways: by a server without a stream version, and by one whose features name no
// SASL mechanism. Each row either has an encrypted link or allows the plain password; the refusal
// table above covers the same servers with neither.
TEST(SignIn, LegacyFallback) {
    struct Case {
        const char* name;
        bool tls;
        bool direct;
        bool allowPlain;
        std::string server;
    } cases[] = {
        {"old server, plain allowed", false, false, true, kOldHeader},
        {"old server over direct TLS", true, true, false, kOldHeader},
        {"no SASL offered, over direct TLS", true, true, false,
         kHeader + Features("<auth xmlns='http://jabber.org/features/iq-auth'/>")},
        {"no SASL offered, plain allowed", false, false, true, kHeader + Features("")},
    };
    for (const Case& k : cases) {
        Conversation c(k.tls, k.direct, k.allowPlain);
        c.Inject(k.server);
        c.Expect(
            "<iq id=\"auth_1\" type=\"set\" to=\"example.net\" ><query "
            "xmlns=\"jabber:iq:auth\"><username>tarvel</username><password>pa&amp;ss</password>"
            "<resource>Klient/h/1</resource></query></iq>");
        c.Inject("<iq type='result' id='auth_1'/>");
        EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{"signedIn"}) << k.name;
        // Without binding no JID is granted, so the own one is put together from the account's
        // user, domain and resource.
        EXPECT_EQ(c.session.OwnJid(), "tarvel@example.net/Klient/h/1") << k.name;
    }
}

TEST(SignIn, SaslRefusalsAndFailures) {
    // The strongest SCRAM is taken; its first message names the user.
    Conversation c(false, true);
    c.Inject(kHeader + Features(Mechanisms({"PLAIN", "SCRAM-SHA-1", "SCRAM-SHA-256"})));
    // Taken as text and not compared whole, because the client's nonce after `r=` differs from run
    // to run.
    const std::string auth = c.socket.TakeWrites();
    ASSERT_TRUE(auth.starts_with(
        "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-256'>"))
        << auth;
    const std::size_t gt = auth.find('>');
    // Cuts out the text between the end of the opening tag and the start of the closing one. In
    // `<auth>QUJD</auth>` the first `>` is at 5 and the last `<` at 10, which leaves 10 - 5 - 1 =
    // 4 characters.
    const std::string first = Base64Decode(auth.substr(gt + 1, auth.rfind('<') - gt - 1));
    EXPECT_TRUE(first.starts_with("n,,n=tarvel,r=")) << first;
    // `<text>` stands before the condition, so taking the first child as the reason would miss
    // `NotAuthorized`.
    c.Inject(
        "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><text>no</text><not-authorized/>"
        "</failure>");
    EXPECT_EQ(c.TakeSignals(), std::vector<std::string>{"signInRefused"});
    EXPECT_EQ(c.session.LastSignInFailure(), sasl::FailureKind::NotAuthorized);
    EXPECT_FALSE(c.socket.closed) << "the server ends it, as with the old sign-in";
    c.Expect("");

    // A success that proves nothing: not the account's server.
    Conversation d(false, true);
    d.Inject(kHeader + Features(Mechanisms({"SCRAM-SHA-1"})));
    d.socket.TakeWrites();
    // SCRAM lets the client check the server by its signature. This one comes before any
    // challenge, so there is nothing it could match, and the session must refuse and close the
    // link itself.
    d.Inject("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + B64("v=AAAA") + "</success>");
    EXPECT_EQ(d.TakeSignals(), (std::vector<std::string>{"signInRefused", "disconnected"}));
    EXPECT_TRUE(d.socket.closed);
    d.Expect("");
    EXPECT_FALSE(d.session.SignedIn());

    // A challenge that is no SCRAM message: the exchange is abandoned.
    Conversation e(false, true);
    e.Inject(kHeader + Features(Mechanisms({"SCRAM-SHA-1"})));
    e.socket.TakeWrites();
    e.Inject("<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + B64("r=other,s=,i=0") +
             "</challenge>");
    e.Expect("<abort xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    EXPECT_EQ(e.TakeSignals(), std::vector<std::string>{"signInRefused"});

    // A refused binding.
    Conversation f(false, true);
    f.Inject(kHeader + Features(Mechanisms({"PLAIN"})));
    f.Inject("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    f.Inject(kHeader + Features("<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"));
    // SASL has already succeeded here. A failed binding must still end as a refusal, with no
    // `signedIn` before it.
    f.Inject("<iq type='error' id='bind_1'><error type='cancel'><conflict/></error></iq>");
    EXPECT_EQ(f.TakeSignals(), std::vector<std::string>{"signInRefused"});
    EXPECT_FALSE(f.session.SignedIn());
}

// The account does not insist on TLS, but once the server has agreed to start it, the session must
// not carry on in the clear. The failure ends in `NoTls` and a closed socket.
TEST(SignIn, StartTlsThatCannotStartIsRefused) {
    Conversation c(false);
    c.socket.canEncrypt = false;
    c.Inject(kHeader + Features(kStartTls));
    c.Expect("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    c.Inject("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    EXPECT_EQ(c.errors,
              std::vector<XmppSession::SocketErrorKind>{XmppSession::SocketErrorKind::NoTls});
    c.Expect("");
    EXPECT_TRUE(c.socket.closed);
}

}  // namespace
