// The main window's two remote roles over the session on a socket double:
// what the server says is injected, what the window shows and the session
// writes is checked, state by state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Base64.h"
#include "FakeComPort.h"
#include "FakeDialogs.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "IniFile.h"
#include "JournalCapture.h"
#include "PasswordStore.h"
#include "Reconnect.h"
#include "SessionLogSource.h"
#include "StatusLine.h"
#include "TempWorkDir.h"
#include "Unit1.h"
#include "Unit3.h"
#include "WaitUntil.h"

namespace {

// Runs the window, its service and the XMPP session together, with doubles for the socket, serial
// port, dialogs and session timers. The fixture's helpers stack up: SerialUp, a click on PlServer
// and SignIn give Serving, while XMPPMode, SignIn and RosterResult give ClientSignedIn. Inject
// carries server text through the session into the window, and TakeWrites hands over and empties
// what the session sent, so a test drains it before the action whose output it checks. Work that
// finishes on the event loop, such as the name lookup and serial replies, is awaited for at most
// kBoundMs.
constexpr int kBoundMs = 10000;
const std::string kHost = "xmpp.example.net";
// The stream tag stays open on purpose: an XMPP stream is one long document, and the stanzas
// injected later are its children. It carries no version attribute, which in XMPP means that no
// stream features follow.
const std::string kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='example.net'>";
// The first part of the resource tells the roles apart: Serwer or Klient. Both addresses belong to
// one account and differ in the resource alone.
const std::string kServerJid = "tarvel@example.net/Serwer/dom.example/ttyUSB0/C000";
const std::string kClientJid = "tarvel@example.net/Klient/dom.example/1700000000";

// Replaces the real lookup, so the resources expected below are the same on any machine.
std::string FixedHost() {
    return "dom.example";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A window with its session over the socket double, in a working directory
// whose Konfiguracja.ini names the server (the old sign-in over a plain
// link, allowed to carry the password) and holds a protected password.
class RemoteWindow : public testing::Test {
  protected:
    void SetUp() override {
        // Set before a PasswordStore is made, so that whatever is looked up under XDG_CONFIG_HOME
        // is in the temporary directory and not in the user's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.file("config")));
        if (storePassword_) {
            const secret::SecretResult sealed = secret::PasswordStore().protect("tajne");
            ASSERT_TRUE(sealed.ok()) << sealed.message;
            std::ofstream(kConfigFile)
                << "[Account]\nServer=" << kHost
                << "\nTLS=0\nAllowPlainPassword=1\nPort=5222\nPassword=" << sealed.value << "\n";
        } else {
            std::ofstream(kConfigFile)
                << "[Account]\nServer=" << kHost << "\nTLS=0\nAllowPlainPassword=1\nPort=5222\n";
        }
        // Put in place before TForm1 is built over program_, so the window works with the session
        // on the socket double from the start.
        program_.session = std::make_unique<XmppSession>(socket_, program_.clock, &timers_);
        form_ = std::make_unique<TForm1>(program_, serial_, dialogs_);
        form_->service().setHostNameLookup(FixedHost);
    }
    void TearDown() override {
        // The window goes while the objects it was built over and its environment still exist. The
        // variable belongs to the whole process and would otherwise reach the next test.
        form_.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    XmppSession& session() { return *program_.session; }
    TForm1& form() { return *form_; }

    // The text is queued first, then the session is told to read. Parsing runs inside this call,
    // so a test can check its direct effects on the next line; serial replies still need a wait.
    void Inject(const std::string& text) {
        socket_.reads.push_back(text);
        session().HandleReadable();
    }
    // The window asked the session to connect (after the host-name lookup):
    // the socket comes up and the server answers the stream opening.
    void Connected() {
        // The resource is filled in when the window hands over the account, so a non-empty one
        // shows that the lookup has answered.
        ASSERT_TRUE(WaitUntil([&] { return !session().Account().resource.empty(); }, kBoundMs));
        // The double's flag and the notification are separate, so the flag is raised first and the
        // session finds a live socket when it is told of the connection.
        socket_.connected = true;
        session().HandleConnected();
        Inject(kHeader);
    }
    void SignIn() {
        Connected();
        ASSERT_TRUE(Has(socket_.TakeWrites(), "<password>tajne</password>"));
        // The id has to match the session's request. This one fits the first sign-in of a session;
        // a later one in the same session is answered as auth_2.
        Inject("<iq type='result' id='auth_1'/>");
        ASSERT_TRUE(session().SignedIn());
    }
    void RosterResult() {
        // The single item is the account's own bare address, since server and client here are two
        // resources of the same account.
        Inject(
            "<iq type='result' id='iq_jabber:iq:roster_1'><query xmlns='jabber:iq:roster'>"
            "<item jid='tarvel@example.net' subscription='both'/></query></iq>");
    }
    void SerialUp() {
        form().SerialMode->trigger();
        ASSERT_TRUE(serial_.connected());
        // PlServerClick is a toggle, so the caption is checked to be offering the server before a
        // helper or test clicks it.
        ASSERT_EQ(form().PlServer->caption(), QStringLiteral("Włącz serwer"));
    }
    // Server role, signed in, no client.
    void Serving() {
        SerialUp();
        form().PlServerClick();
        SignIn();
        // The serial polls stop; the last one runs out first.
        ASSERT_TRUE(WaitUntil([&] { return !form().service().link().busy(); }, kBoundMs));
        // Drops the sign-in traffic, so the next TakeWrites holds just what the test itself
        // causes.
        socket_.TakeWrites();
    }
    // Client role, signed in, roster come.
    void ClientSignedIn() {
        // With no remote choice set, this leaves the roster window open and polling stopped; tests
        // that want a polling client close the window first.
        form().XMPPMode->trigger();
        ASSERT_TRUE(form().XMPPMode->isChecked());
        SignIn();
        RosterResult();
    }

    bool storePassword_ = true;
    TempWorkDir dir_;
    FakeXmppSocket socket_;
    FakeTimers timers_;
    ProgramObjects program_;
    FakeComPort serial_;
    FakeDialogs dialogs_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace

TEST_F(RemoteWindow, ServerSignsInStopsPollingAndBlinksWithPresenceOnlyWithoutAClient) {
    SerialUp();
    EXPECT_TRUE(form().Timer1->isActive());
    form().PlServerClick();
    Connected();
    EXPECT_EQ(session().Account().server, kHost);
    // The resource is Serwer, the host name, the serial port and the channel, joined by slashes:
    // with port ttyUSB0 it would read Serwer/dom.example/ttyUSB0/C000.
    EXPECT_EQ(session().Account().resource, "Serwer/dom.example/" + serial_.port() + "/C000");
    Inject("<iq type='result' id='auth_1'/>");

    EXPECT_EQ(form().PlServer->caption(), QStringLiteral("Wyłącz serwer"));
    EXPECT_FALSE(form().Timer1->isActive());
    EXPECT_TRUE(form().Timer2->isActive());
    EXPECT_EQ(form().Timer2->interval(), 500);
    EXPECT_EQ(form().PlXMPP->caption(), QStringLiteral("Połączony"));
    EXPECT_FALSE(form().Connect->isEnabled());
    EXPECT_TRUE(form().Disconnect->isEnabled());
    EXPECT_FALSE(form().PortCOM->isEnabled());
    EXPECT_FALSE(form().HC12->isEnabled());
    EXPECT_FALSE(form().PlRemoteJID->isEnabled()) << "enabled in the client role only";
    socket_.TakeWrites();

    // Two ticks make one second: one presence, lime then grey.
    form().service().serverBeat();
    const std::string first = socket_.TakeWrites();
    EXPECT_TRUE(Has(first, "<status>while( 1 ); ...</status>")) << first;
    EXPECT_TRUE(Has(first, "<priority>30</priority>")) << first;
    EXPECT_EQ(form().PlServer->color(), vcl::clLime);
    form().service().serverBeat();
    EXPECT_EQ(socket_.TakeWrites(), "");
    EXPECT_EQ(form().PlServer->color(), vcl::clBtnFace());

    // With a client attached the light still blinks, but no presence goes out.
    form().remote().attach(kClientJid);
    // These are the third and fourth ticks, so the light goes on with the same rhythm: lime on the
    // odd one, grey on the even one. The single TakeWrites at the end covers both.
    form().service().serverBeat();
    EXPECT_EQ(form().PlServer->color(), vcl::clLime);
    form().service().serverBeat();
    EXPECT_EQ(socket_.TakeWrites(), "");
}

TEST_F(RemoteWindow, ServerDetachesOnlyTheExactClientThatLeaves) {
    Serving();
    form().remote().attach(kClientJid);
    // The comparison takes the whole address as written, unlike the AllowedClients check further
    // down, which ignores letter case.
    const std::string others[] = {
        "TARVEL@example.net/Klient/dom.example/1700000000",  // other letter case
        "tarvel@example.net/Klient/dom.example/1",           // another resource
    };
    for (const std::string& from : others) {
        Inject("<presence from='" + from + "' type='unavailable'/>");
        EXPECT_EQ(form().PlRemoteJID->caption().toStdString(), kClientJid) << from;
    }
    Inject("<presence from='" + kClientJid + "'/>");  // available: stays
    EXPECT_EQ(form().PlRemoteJID->caption().toStdString(), kClientJid);
    Inject("<presence from='" + kClientJid + "' type='unavailable'/>");
    EXPECT_TRUE(form().PlRemoteJID->caption().isEmpty());
    // The label alone would not prove the detachment. Presence goes out while no client is
    // attached, so the next beat shows that the service has let go as well.
    form().service().serverBeat();
    EXPECT_TRUE(Has(socket_.TakeWrites(), "while( 1 ); ..."));
}

TEST_F(RemoteWindow, ServerDisconnectResumesPollingAtItsInterval) {
    Serving();
    form().remote().attach(kClientJid);
    // The flag falls before the notification, so the session does not take the socket for a live
    // one while it handles the loss.
    socket_.connected = false;
    session().HandleDisconnected();
    EXPECT_EQ(form().PlXMPP->caption(), QStringLiteral("Rozłączony"));
    EXPECT_TRUE(form().PlRemoteJID->caption().isEmpty());
    EXPECT_EQ(form().PlServer->caption(), QStringLiteral("Włącz serwer"));
    EXPECT_EQ(form().PlServer->color(), vcl::clBtnFace());
    EXPECT_TRUE(form().Timer1->isActive());
    // Polling the local port runs at 250 ms; the client role, which asks over XMPP, uses 1000 ms.
    EXPECT_EQ(form().Timer1->interval(), 250);
    EXPECT_FALSE(form().Timer2->isActive());
    EXPECT_TRUE(form().SerialMode->isChecked());

    // A click on "Wyłącz serwer" signs off.
    form().PlServerClick();
    Connected();
    // The second sign-in of the same session, so its id has counted on to 2.
    Inject("<iq type='result' id='auth_2'/>");
    ASSERT_EQ(form().PlServer->caption(), QStringLiteral("Wyłącz serwer"));
    socket_.TakeWrites();
    form().PlServerClick();
    // The session writes attributes in double quotes while the injected text uses single ones, so
    // searches in its output have to use double quotes.
    EXPECT_TRUE(Has(socket_.TakeWrites(), "type=\"unavailable\""));
}

TEST_F(RemoteWindow, ClientRosterResultOpensTheRosterWindowAndPollingFollowsItsClosing) {
    form().XMPPMode->trigger();
    SignIn();
    // rfind from position 0 tests for a prefix. The last part of a client's resource is left open
    // here because it is not fixed as the host is.
    EXPECT_EQ(session().Account().resource.rfind("Klient/dom.example/", 0), 0u)
        << session().Account().resource;
    EXPECT_TRUE(form().PlRemoteJID->isEnabled());
    EXPECT_FALSE(form().Timer2->isActive()) << "PlServer is no switch in the client role";
    RosterResult();
    EXPECT_TRUE(form().FrRoster->isVisible());
    EXPECT_TRUE(dialogs_.modals.empty()) << "shown without a nested loop";
    EXPECT_FALSE(form().Timer1->isActive());

    // Closed without a pick: polling at 1000 ms all the same.
    form().FrRoster->close();
    EXPECT_TRUE(form().PlRemoteJID->caption().isEmpty());
    EXPECT_TRUE(form().Timer1->isActive());
    EXPECT_EQ(form().Timer1->interval(), 1000);

    // A click on PlRemoteJID stops polling until the window closes again.
    form().PlRemoteJIDClick();
    EXPECT_TRUE(form().FrRoster->isVisible());
    EXPECT_FALSE(form().Timer1->isActive());
    form().FrRoster->close();
    EXPECT_TRUE(form().Timer1->isActive());

    // A roster result with a server chosen restarts polling, no window.
    form().remote().setChosenServer(kServerJid);
    // Timer1 is still running from the step before, so without this stop the check that the roster
    // result starts polling would pass by itself.
    form().model().stopPolling();
    RosterResult();
    EXPECT_FALSE(form().FrRoster->isVisible());
    EXPECT_TRUE(form().Timer1->isActive());
    EXPECT_EQ(form().Timer1->interval(), 1000);
}

TEST_F(RemoteWindow, ClientRemoteAutoPicksTheFirstServerAsSoonAsOneIsListed) {
    // Set before the role starts, so the choice is already there when the roster comes.
    form().service().setRemoteChoice("auto");
    ClientSignedIn();
    EXPECT_TRUE(form().FrRoster->isVisible());
    // A Klient resource of the same account is listed too, but it is no server, so the pick waits.
    Inject("<presence from='tarvel@example.net/Klient/other/5'/>");
    EXPECT_TRUE(form().PlRemoteJID->caption().isEmpty()) << "no server yet";
    Inject("<presence from='" + kServerJid + "'><status>while( 1 ); ...</status></presence>");
    EXPECT_EQ(form().PlRemoteJID->caption().toStdString(), kServerJid);
    EXPECT_FALSE(form().FrRoster->isVisible());
    EXPECT_TRUE(form().Timer1->isActive());
    EXPECT_EQ(form().Timer1->interval(), 1000);

    // The chosen server goes offline: forgotten, and the next one is picked.
    const std::string second = "tarvel@example.net/Serwer/zz/ttyS0/C000";
    // This presence has no status text and still counts as a server, by its resource. Listing it
    // while another is chosen changes nothing; it becomes the choice once the first one leaves.
    Inject("<presence from='" + second + "'/>");
    Inject("<presence from='" + kServerJid + "' type='unavailable'/>");
    EXPECT_EQ(form().PlRemoteJID->caption().toStdString(), second);
}

TEST_F(RemoteWindow, ClientRemoteJidIsTakenAsIfPicked) {
    // No presence from this server is injected: the given address is taken at the roster result
    // without waiting for it to be listed.
    form().service().setRemoteChoice(kServerJid);
    ClientSignedIn();
    EXPECT_EQ(form().PlRemoteJID->caption().toStdString(), kServerJid);
    EXPECT_FALSE(form().FrRoster->isVisible());
    EXPECT_TRUE(form().Timer1->isActive());
}

TEST_F(RemoteWindow, ClientDisconnectGoesBackToIdle) {
    ClientSignedIn();
    form().FrRoster->close();
    // A chosen server and a lit receive light are put in place so that the disconnect has
    // something to clear; both captions must be empty afterwards.
    form().remote().setChosenServer(kServerJid);
    form().remote().setReceiveLight(ReceiveLight::Bright);
    socket_.connected = false;
    session().HandleDisconnected();
    EXPECT_EQ(form().PlXMPP->caption(), QStringLiteral("Rozłączony"));
    EXPECT_TRUE(form().Connect->isEnabled());
    EXPECT_FALSE(form().Disconnect->isEnabled());
    EXPECT_TRUE(form().PortCOM->isEnabled());
    EXPECT_TRUE(form().HC12->isEnabled());
    EXPECT_FALSE(form().CbSelChan->isEnabled());
    EXPECT_FALSE(form().XMPPMode->isChecked());
    EXPECT_FALSE(form().PlRemoteJID->isEnabled());
    EXPECT_TRUE(form().PlRemoteJID->caption().isEmpty());
    EXPECT_TRUE(form().PlServer->caption().isEmpty());
    EXPECT_FALSE(form().Timer1->isActive());
    EXPECT_FALSE(form().Timer2->isActive());
}

TEST_F(RemoteWindow, SocketErrorsShowTheirTextAndChangeNoRole) {
    using K = XmppSession::SocketErrorKind;
    const std::pair<K, const char*> cases[] = {
        {K::General, "Wystąpił nieokreślony błąd w komunikacji"},
        {K::Send, "Błąd w wysyłaniu "},
        {K::Receive, "Błąd w odbieraniu danych"},
        {K::Connect, "Błąd w połączeniu z serwerem."},
        {K::Disconnect, "Błąd w rozłączaniu "},
        {K::Accept, "Błąd przy próbie akceptacji połączenia klienta"},
        {K::Lookup, "Brak dostępu do sieci internetowej"},
    };
    form().XMPPMode->trigger();
    ASSERT_TRUE(form().XMPPMode->isChecked());
    for (const auto& [kind, text] : cases) {
        dialogs_.boxes.clear();
        // Each error leaves the state Disconnected, so it is set back to Connected for every row.
        // Otherwise the caption check from the second row on would pass without the error doing
        // anything.
        form().remote().setXmppState(LinkState::Connected);
        // The socket's own text is passed along, but the box shows the text that belongs to the
        // kind.
        session().HandleSocketError(kind, QStringLiteral("socket says"));
        ASSERT_EQ(dialogs_.boxes.size(), 1u) << text;
        EXPECT_EQ(dialogs_.boxes[0].caption, "Błąd XMPP");
        EXPECT_EQ(dialogs_.boxes[0].text, text);
        EXPECT_EQ(form().PlXMPP->caption(), QStringLiteral("Rozłączony")) << text;
        EXPECT_TRUE(form().XMPPMode->isChecked()) << text;
        EXPECT_TRUE(form().Connect->isEnabled()) << text;
    }
}

TEST_F(RemoteWindow, RefusedSignInNamesTheHostAndSendsNoSignOff) {
    form().XMPPMode->trigger();
    Connected();
    // The sign-in request is drained here, so the empty result after the refusal proves that
    // nothing more was sent, not even an unavailable presence.
    socket_.TakeWrites();
    JournalCapture journal;
    Inject("<iq type='error' id='auth_1'><error code='401'/></iq>");
    // The journal and the status strip say what to change.
    const std::string hint =
        "zapisz właściwe hasło poleceniem wiatrownik --set-password w katalogu roboczym albo "
        "popraw User i Password w sekcji [Account] pliku Konfiguracja.ini";
    EXPECT_TRUE(journal.contains(hint));
    const std::string status = form().LbStatus->message().toStdString();
    // Both ends of the message are checked, the host at the start and the hint at the end; what
    // stands between them is left open.
    EXPECT_EQ(status.rfind("Serwer XMPP " + kHost + ":", 0), 0u) << status;
    EXPECT_TRUE(status.ends_with(" odrzucił hasło konta: " + hint)) << status;
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].caption, "Błąd XMPP");
    EXPECT_EQ(dialogs_.boxes[0].text, "Błąd autoryzacji na serwerze: " + kHost);
    EXPECT_EQ(form().PlXMPP->caption(), QStringLiteral("Rozłączony"));
    EXPECT_EQ(socket_.TakeWrites(), "");
    EXPECT_TRUE(form().XMPPMode->isChecked());
}

class RemoteWindowNoPassword : public RemoteWindow {
  protected:
    // gtest calls SetUp after the constructor, so the flag is in place when the base class writes
    // the configuration. Cleared in an override after the base SetUp, it would come too late.
    RemoteWindowNoPassword() { storePassword_ = false; }
};

TEST_F(RemoteWindowNoPassword, CancelledPasswordDialogMeansNoConnection) {
    form().XMPPMode->trigger();
    // No passwordAnswer is set, which the fake dialog reports as cancelled.
    EXPECT_EQ(dialogs_.passwordDialogs, 1);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].caption, "Błąd XMPP");
    EXPECT_TRUE(Has(dialogs_.boxes[0].text, "hasła")) << dialogs_.boxes[0].text;
    EXPECT_FALSE(form().XMPPMode->isChecked());
    EXPECT_TRUE(session().Account().server.empty()) << "nothing was connected";
}

TEST_F(RemoteWindowNoPassword, PlainTextPasswordIsNeverSentAndARememberedOneIsStoredProtected) {
    // A password in the clear counts as no password: the dialog opens all the same, and the typed
    // one is sent.
    IniFile(kConfigFile).writeString("Account", "Password", "jawne");
    dialogs_.passwordAnswer = "wpisane";
    dialogs_.rememberPassword = true;
    form().XMPPMode->trigger();
    EXPECT_EQ(dialogs_.passwordDialogs, 1);
    Connected();
    const std::string signIn = socket_.TakeWrites();
    EXPECT_TRUE(Has(signIn, "<password>wpisane</password>")) << signIn;
    EXPECT_FALSE(Has(signIn, "jawne"));
    const std::string stored = IniFile(kConfigFile).readString("Account", "Password", "");
    EXPECT_EQ(stored.rfind("enc1:", 0), 0u) << "kept protected, never in the clear";
    // The stored text is opened again rather than compared, which also shows that a later store
    // can read it with the same key.
    EXPECT_EQ(secret::PasswordStore().unprotect(stored).value, "wpisane");

    // The next connection takes the stored one without asking.
    session().HandleDisconnected();
    form().XMPPMode->trigger();
    // The count is still 1 from the first connection, so the second one opened no dialog.
    EXPECT_EQ(dialogs_.passwordDialogs, 1);
}

TEST_F(RemoteWindowNoPassword, ARefusedKeyFileIsReportedAndNothingIsAsked) {
    const secret::PasswordStore store;
    // Sealing comes before the chmod below, which needs the key file to be on disk.
    const secret::SecretResult sealed = store.protect("tajne");
    ASSERT_TRUE(sealed.ok());
    IniFile(kConfigFile).writeString("Account", "Password", sealed.value);
    // 0644 lets group and others read the key. The store refuses such a file, and unlike a missing
    // password this leads to an error box and not to the password dialog.
    ASSERT_EQ(::chmod(store.keyFilePath().c_str(), 0644), 0);
    form().XMPPMode->trigger();
    EXPECT_EQ(dialogs_.passwordDialogs, 0);
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_FALSE(Has(dialogs_.boxes[0].text, "tajne"));
    EXPECT_FALSE(form().XMPPMode->isChecked());
}

TEST_F(RemoteWindow, ChartLogRequestsGoThroughTheSession) {
    SessionLogSource logs(session());
    std::vector<std::optional<std::string>> answers;
    // An empty optional means that no answer came; a value is the body of the reply.
    auto note = [&](std::optional<std::string> a) { answers.push_back(std::move(a)); };

    // Not signed in: nothing goes out, and the window hears so later.
    logs.requestLog(kServerJid, "at+log1h=temp", note);
    // The refusal is delivered from the event loop, so a caller may still be setting itself up
    // when requestLog returns.
    EXPECT_TRUE(answers.empty()) << "never from inside the call";
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 1u; }, kBoundMs)) << answers.size();
    EXPECT_FALSE(answers[0].has_value());

    ClientSignedIn();
    socket_.TakeWrites();
    logs.requestLog(kServerJid, "at+log1h=temp", note);
    const std::string sent = socket_.TakeWrites();
    EXPECT_TRUE(Has(sent, "to=\"" + kServerJid + "\"")) << sent;
    EXPECT_TRUE(Has(sent, "<body>at+log1h=temp</body>")) << sent;
    Inject("<message from='" + kServerJid +
           "' type='chat'><body>log1h temp\n12:00 21.5</body></message>");
    // Here the answer arrives while Inject runs, with no wait needed, and it keeps the line break
    // inside the body.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::optional<std::string>("log1h temp\n12:00 21.5"));

    // A cancelled request's answer is dropped; one that never comes ends
    // with nothing at the deadline.
    logs.requestLog(kServerJid, "at+log12h=press", note);
    logs.cancel();
    Inject("<message from='" + kServerJid + "' type='chat'><body>late</body></message>");
    EXPECT_EQ(answers.size(), 2u);
    logs.requestLog(kServerJid, "at+log12h=press", note);
    // Fake time, so the deadline costs no waiting. The count goes from 2 to 3, which also shows
    // that the cancelled request left no late answer of its own.
    timers_.Advance(5000);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[2].has_value());
}

TEST_F(RemoteWindow, ServerServesAllowedSendersOnlyAndAttachesTheClient) {
    IniFile(kConfigFile).writeString("Account", "AllowedClients", " Friend@Other.NET , x@y ");
    Serving();
    JournalCapture journal;
    // The first byte is the number of data bytes and the last their XOR: 0x10 ^ 0x20 is 0x30, and
    // 0x30 ^ 0x30 gives 0x00.
    const std::vector<std::uint8_t> packet = {3, 0x10, 0x20, 0x30, 0x10 ^ 0x20 ^ 0x30};
    serial_.writes.clear();
    serial_.replies.push_back(packet);
    Inject("<message from='" + kClientJid + "' type='chat'><body>at+state?</body></message>");
    std::string reply;
    // TakeWrites empties the buffer at each call, so the pieces are added up in reply; a stanza
    // seen in one round would be gone in the next.
    ASSERT_TRUE(
        WaitUntil([&] { return Has(reply += socket_.TakeWrites(), "<message"); }, kBoundMs));
    ASSERT_EQ(serial_.writes.size(), 1u);
    EXPECT_EQ(std::string(serial_.writes[0].begin(), serial_.writes[0].end()), "at+state?");
    EXPECT_TRUE(Has(reply, "to=\"" + kClientJid + "\"")) << reply;
    // The station's binary packet travels as Base64, while the OK answer further down goes out as
    // plain text.
    EXPECT_TRUE(Has(reply, "<body>" + Base64Encode(packet.data(), packet.size()) + "</body>"))
        << reply;
    EXPECT_EQ(form().PlRemoteJID->caption().toStdString(), kClientJid);
    EXPECT_TRUE(journal.contains("client attached: " + kClientJid));

    // A sender not allowed: no reply, no serial traffic, the client stays.
    serial_.writes.clear();
    Inject("<message from='evil@example.org/x' type='chat'><body>at+state?</body></message>");
    // The refusal happens while the message is parsed, so these checks can follow at once without
    // a wait.
    EXPECT_FALSE(form().service().link().busy()) << "nothing asked of the station";
    EXPECT_TRUE(serial_.writes.empty());
    EXPECT_EQ(socket_.TakeWrites(), "");
    EXPECT_EQ(form().PlRemoteJID->caption().toStdString(), kClientJid);
    EXPECT_TRUE(journal.contains("command refused from a sender not allowed: evil@example.org/x"));

    // Listed in AllowedClients, other letter case: served; two commands in
    // one read are both answered.
    serial_.replies.push_back({'O', 'K', '\r', '\n'});
    Inject(
        "<message from='friend@other.net/tablet' type='chat'><body>at+itworks?</body></message>"
        "<message from='friend@other.net/tablet' type='chat'><body>at+log1h=temp</body>"
        "</message>");
    std::string replies;
    ASSERT_TRUE(WaitUntil(
        [&] {
            replies += socket_.TakeWrites();
            return Has(replies, "OK") && Has(replies, "n/a");
        },
        kBoundMs))
        << replies;
    // Two commands but one serial write: the log request is answered with n/a without the station
    // being asked.
    ASSERT_EQ(serial_.writes.size(), 1u);
    // The prefix and the question mark are taken off this command, whereas at+state? above reached
    // the port unchanged.
    EXPECT_EQ(std::string(serial_.writes[0].begin(), serial_.writes[0].end()), "itworks");
    EXPECT_TRUE(Has(replies, "<body>OK\r\n</body>")) << "line ending kept: " << replies;
    EXPECT_TRUE(Has(replies, "<body>n/a</body>")) << replies;
    // The latest sender served takes the place of the client attached before.
    EXPECT_EQ(form().PlRemoteJID->caption(), QStringLiteral("friend@other.net/tablet"));
}

TEST_F(RemoteWindow, ClientDropsChatCommands) {
    ClientSignedIn();
    form().FrRoster->close();
    socket_.TakeWrites();
    // The same sender and command are served in the server role, so it is the role that makes the
    // difference here.
    Inject("<message from='" + kClientJid + "' type='chat'><body>at+state?</body></message>");
    EXPECT_TRUE(serial_.writes.empty());
    EXPECT_EQ(socket_.TakeWrites(), "");
}

TEST_F(RemoteWindow, ServingCopyAsksTheStationItselfOnceAMinuteForTheHistory) {
    // Copied before FormActivate, which reads the maps from the working directory.
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", "maps",
                          std::filesystem::copy_options::recursive);
    form().FormActivate();
    SerialUp();
    form().PlServerClick();
    SignIn();
    form().Timer2->stop();  // its ticks are the test's from here
    ASSERT_TRUE(WaitUntil([&] { return !form().service().link().busy(); }, kBoundMs));
    socket_.TakeWrites();
    serial_.writes.clear();
    const std::vector<std::uint8_t> packet = {2, 0x10, 0x20, 0x10 ^ 0x20};
    serial_.replies.push_back(packet);
    form().service().serverBeat();  // no client polls: a sample is due, the copy asks
    // Both conditions are needed: the link is also idle before the query starts, and a write alone
    // does not mean that the reply has been read.
    ASSERT_TRUE(WaitUntil(
        [&] { return !serial_.writes.empty() && !form().service().link().busy(); }, kBoundMs));
    EXPECT_EQ(serial_.written(), std::vector<std::string>{"at+state?"});
    EXPECT_EQ(socket_.TakeWrites().find("<message"), std::string::npos) << "answers nobody";
    EXPECT_TRUE(std::filesystem::exists("historia.db"));
    // The same minute: no second query of its own (the sample was taken).
    const std::int64_t minute = program_.clock.now() / 60;
    form().service().serverBeat();
    form().service().serverBeat();
    if (program_.clock.now() / 60 == minute) {  // a minute that just turned asks again
        EXPECT_FALSE(form().service().link().busy());
        EXPECT_EQ(serial_.writes.size(), 1u);
    }
}

TEST_F(RemoteWindow, HistoryThatCannotBeWrittenSaysSoOnTheStatusStrip) {
    // A directory under that name makes opening the database fail even for root, whom file
    // permissions would not stop.
    std::filesystem::create_directory("historia.db");  // in the way of the database
    std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", "maps",
                          std::filesystem::copy_options::recursive);
    form().FormActivate();
    JournalCapture journal;
    Serving();
    serial_.writes.clear();
    serial_.replies.push_back({2, 0x10, 0x20, 0x10 ^ 0x20});
    Inject("<message from='" + kClientJid + "' type='chat'><body>at+state?</body></message>");
    std::string reply;
    // The client still gets its packet, so a failing history does not hold up the answer.
    ASSERT_TRUE(
        WaitUntil([&] { return Has(reply += socket_.TakeWrites(), "<message"); }, kBoundMs));
    EXPECT_TRUE(dialogs_.boxes.empty()) << "no box for it";
    EXPECT_FALSE(form().LbStatus->message().isEmpty());
    EXPECT_TRUE(journal.contains("history database: ")) << "one line in the journal";
}

TEST_F(RemoteWindow, UnattendedCopiesKeepTheirRoleAndSignInAgainAfterALoss) {
    form().service().setXmppReconnect(true);
    Serving();
    ASSERT_TRUE(form().service().xmppReconnect().Armed());
    socket_.connected = false;
    session().HandleDisconnected();
    // Armed means that the policy is on and Waiting that a try is due later; a loss leads from the
    // first to the second.
    EXPECT_TRUE(form().service().xmppReconnect().Waiting()) << "a try is scheduled";
    EXPECT_EQ(form().PlServer->caption(), QStringLiteral("Włącz serwer"));
    EXPECT_TRUE(form().model().polling()) << "local polling meanwhile";
    // The failed tries are the policy's to log, not a box each.
    session().HandleSocketError(XmppSession::SocketErrorKind::Connect, QString());
    EXPECT_TRUE(dialogs_.boxes.empty());
    // Disconnected by hand: no more tries.
    form().DisconnectClick();
    EXPECT_FALSE(form().service().xmppReconnect().Armed());
}

TEST_F(RemoteWindow, UnattendedClientStaysAClientWhileItSignsInAgain) {
    form().service().setXmppReconnect(true);
    form().service().setRemoteChoice(kServerJid);
    ClientSignedIn();
    ASSERT_EQ(form().PlRemoteJID->caption().toStdString(), kServerJid);
    socket_.connected = false;
    session().HandleDisconnected();
    // Without the reconnect policy the same loss puts the client back to idle with XMPPMode
    // unchecked; here the role is kept for the next try.
    EXPECT_TRUE(form().XMPPMode->isChecked());
    EXPECT_TRUE(form().Disconnect->isEnabled()) << "the user can still stop it";
    EXPECT_TRUE(form().PlRemoteJID->caption().isEmpty());
    // In contrast to the serving copy, which goes back to its serial port, a client has nobody to
    // ask until it is signed in again.
    EXPECT_FALSE(form().model().polling());
    EXPECT_TRUE(form().service().xmppReconnect().Waiting());
    form().DisconnectClick();
    EXPECT_FALSE(form().service().xmppReconnect().Armed());
}
