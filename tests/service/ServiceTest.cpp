// The station service with no window: the serial role on the port double,
// the server and client roles over the session on the socket double. What
// the views would show is read from the models.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Base64.h"
#include "FakeComPort.h"
#include "FakeNotifier.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "IniFile.h"
#include "PasswordStore.h"
#include "StationHistory.h"
#include "StationService.h"
#include "TempWorkDir.h"
#include "WaitUntil.h"

namespace {

// An upper bound for WaitUntil, not a delay: a condition that comes true sooner ends the wait, and
// only a failing test spends all ten seconds.
constexpr int kBoundMs = 10000;
// The stream element stays open, as XMPP requires: the stanzas injected later are its children.
const std::string kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='example.net'>";
const std::string kServerJid = "tarvel@example.net/Serwer/dom.example/ttyUSB0/C000";
const std::string kOtherServerJid = "tarvel@example.net/Serwer/altana/ttyS1/C000";
// Servers and clients share one account here and differ only in the resource, so the tests compare
// full JIDs throughout.
const std::string kClientJid = "tarvel@example.net/Klient/dom.example/1700000000";
// A state packet: length, two words' bytes and one more, the XOR check.
const std::vector<std::uint8_t> kPacket = {3, 0x10, 0x20, 0x30, 0x10 ^ 0x20 ^ 0x30};

// Stands in for the machine's own host name, which becomes part of the resource; the expected
// "Serwer/dom.example/..." would otherwise differ from one computer to the next.
std::string FixedHost() {
    return "dom.example";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The station service over doubles for port, socket, timers and notifier, with a real password
// store, configuration file and page maps. Tests drive the XMPP side by Inject and the serial side
// by queued replies, and wait with WaitUntil where the outcome comes from the event loop.
class Service : public testing::Test {
  protected:
    void SetUp() override {
        // Set before the first PasswordStore is made, so that the key file goes under the test's
        // directory and not into the user's own configuration.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.file("config")));
        const secret::SecretResult sealed = secret::PasswordStore().protect("tajne");
        ASSERT_TRUE(sealed.ok()) << sealed.message;
        // The password is stored sealed, so signing in has to unseal it with the key that protect
        // has just used. The path is relative, as is that of the maps below, so both depend on the
        // working directory.
        std::ofstream(kConfigFile)
            << "[Account]\nServer=xmpp.example.net\nTLS=0\nAllowPlainPassword=1\nPassword="
            << sealed.value << "\n";
        std::filesystem::copy(WIATROWNIK_SOURCE_DIR "/maps", "maps",
                              std::filesystem::copy_options::recursive);
        // The session is in place before the service is built, since the service gets program_ in
        // its constructor.
        program_.session = std::make_unique<XmppSession>(socket_, program_.clock, &timers_);
        service_ = std::make_unique<StationService>(program_, serial_, notifier_);
        service_->setHostNameLookup(FixedHost);
        // Has to follow the copying of the maps, which are read from the working directory.
        service_->loadPageMaps();
    }
    void TearDown() override {
        // The service goes first, while the environment and the members it was given are still
        // there.
        service_.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    StationService& service() { return *service_; }
    RemoteModel& remote() { return service_->remote(); }
    station::LinkModel& model() { return service_->model(); }
    XmppSession& session() { return *program_.session; }

    // Queues the text and then reports the socket readable by hand, so the session has handled the
    // stanza by the time this returns; no event loop is needed.
    void Inject(const std::string& text) {
        socket_.reads.push_back(text);
        session().HandleReadable();
    }
    // Plays the server's half of the sign-in, in the order the session expects: connected, stream
    // header, then the result for the request auth_1. A failed ASSERT here leaves only this
    // helper, and the calling test goes on.
    void SignIn() {
        // The resource is filled in only when the service begins the sign-in, which may come after
        // serial work; connecting earlier would get ahead of it.
        ASSERT_TRUE(WaitUntil([&] { return !session().Account().resource.empty(); }, kBoundMs));
        socket_.connected = true;
        session().HandleConnected();
        Inject(kHeader);
        Inject("<iq type='result' id='auth_1'/>");
        ASSERT_TRUE(session().SignedIn());
    }
    // The only contact is the account itself, because a server signs in under the same bare JID as
    // the client. The id has to match that of the session's roster request.
    void RosterResult() {
        Inject(
            "<iq type='result' id='iq_jabber:iq:roster_1'><query xmlns='jabber:iq:roster'>"
            "<item jid='tarvel@example.net' subscription='both'/></query></iq>");
    }

    // Members are destroyed in reverse order: the service first, then the program with its
    // session, and only then the socket and timers the session points to. Keep service_ last.
    TempWorkDir dir_;
    FakeXmppSocket socket_;
    FakeTimers timers_;
    ProgramObjects program_;
    FakeComPort serial_;
    FakeNotifier notifier_;
    std::unique_ptr<StationService> service_;
};

}  // namespace

TEST_F(Service, SerialRolePollsAndDecodesIntoTheReadings) {
    ASSERT_FALSE(service().pageModel().maps()[0].entries.empty()) << "the data maps were read";
    QSignalSpy engaged(&service(), &StationService::engagedChanged);
    // Queued before the port opens, so that the first poll already finds its answer.
    serial_.replies.push_back(kPacket);
    service().openSerial();
    EXPECT_EQ(model().mode(), station::ConnectionMode::Serial);
    EXPECT_EQ(model().linkState(), station::LinkState::Connected);
    EXPECT_TRUE(service().engaged());
    EXPECT_EQ(engaged.count(), 1);
    // Off means that serving could be started now; once the port is closed the switch reads
    // Unavailable instead.
    EXPECT_EQ(remote().serverSwitch(), ServerSwitch::Off);
    EXPECT_EQ(remote().role(), RemoteRole::None);
    EXPECT_TRUE(service().pollTimer()->isActive());
    EXPECT_EQ(service().pollTimer()->interval(), station::kSerialPollMs);
    ASSERT_TRUE(WaitUntil([&] { return model().readings()[0][0].present; }, kBoundMs));
    EXPECT_EQ(serial_.written().front(), "at+state?");

    service().closeSerial();
    EXPECT_EQ(model().mode(), station::ConnectionMode::Idle);
    EXPECT_FALSE(service().engaged());
    EXPECT_EQ(remote().serverSwitch(), ServerSwitch::Unavailable);
    EXPECT_FALSE(service().pollTimer()->isActive());
    // Closing also clears the readings, so no old value is left looking current.
    EXPECT_FALSE(model().readings()[0][0].present);
    EXPECT_TRUE(notifier_.notes.empty());
}

TEST_F(Service, ServerRoleServesAndKeepsTheAttachedClientsInTheModel) {
    service().openSerial();
    service().toggleServer();
    SignIn();
    EXPECT_EQ(remote().serverSwitch(), ServerSwitch::On);
    EXPECT_EQ(remote().role(), RemoteRole::Server);
    EXPECT_EQ(remote().xmppState(), station::LinkState::Connected);
    EXPECT_TRUE(service().serverTimer()->isActive());
    // The exchange begun by openSerial has to end first, or it could take the reply queued below
    // for the client. The writes are then dropped, so that the next "<message" is the answer.
    ASSERT_TRUE(WaitUntil([&] { return !service().link().busy(); }, kBoundMs));
    socket_.TakeWrites();

    serial_.replies.push_back(kPacket);
    Inject("<message from='" + kClientJid + "' type='chat'><body>at+state?</body></message>");
    std::string reply;
    // TakeWrites hands over each piece once, so the pieces are gathered in reply; the checks below
    // need the whole stanza.
    ASSERT_TRUE(
        WaitUntil([&] { return Has(reply += socket_.TakeWrites(), "<message"); }, kBoundMs));
    // The packet is relayed whole, with its length byte and checksum: 03 10 20 30 00 becomes
    // AxAgMAA=.
    EXPECT_TRUE(Has(reply, "<body>" + Base64Encode(kPacket.data(), kPacket.size()) + "</body>"));
    EXPECT_EQ(remote().attached(), std::set<std::string>{kClientJid});
    EXPECT_EQ(remote().servedLast(), kClientJid);
    EXPECT_EQ(remote().shownJid(), kClientJid);

    // While a client is attached the beat sends no presence.
    service().serverTimer()->stop();
    // Brings the light to a known phase, on, so that the two beats after it cover both phases
    // whatever the timer had done before.
    if (!remote().serverLight()) service().serverBeat();
    service().serverBeat();
    service().serverBeat();
    EXPECT_FALSE(Has(socket_.TakeWrites(), "while( 1 )"));

    Inject("<presence from='" + kClientJid + "' type='unavailable'/>");
    EXPECT_TRUE(remote().attached().empty());
    EXPECT_TRUE(remote().servedLast().empty());
    // This time the light starts off, and the next beat has to announce the server again now that
    // no client is attached.
    if (remote().serverLight()) service().serverBeat();
    service().serverBeat();
    EXPECT_TRUE(Has(socket_.TakeWrites(), "while( 1 ); ..."));

    // Signed off: the switch is off again and local polling resumes.
    socket_.connected = false;
    // The session is told by hand, after the socket double has been marked as disconnected.
    session().HandleDisconnected();
    EXPECT_EQ(remote().serverSwitch(), ServerSwitch::Off);
    EXPECT_FALSE(remote().serverLight());
    EXPECT_EQ(model().mode(), station::ConnectionMode::Serial);
    EXPECT_TRUE(model().polling());
}

TEST_F(Service, ClientRolePicksAServerWithoutAWindowAndPollsTheChosenJid) {
    service().setRemoteChoice("auto");
    QSignalSpy choice(&service(), &StationService::serverChoiceChanged);
    ASSERT_TRUE(service().startClient());
    EXPECT_EQ(remote().role(), RemoteRole::Client);
    SignIn();
    RosterResult();
    // The roster names the account, but no presence has come, so there is no full JID to choose
    // and polling waits.
    EXPECT_TRUE(service().choosingServer()) << "no server listed yet";
    EXPECT_FALSE(model().polling());
    Inject("<presence from='" + kServerJid + "'><status>while( 1 ); ...</status></presence>");
    EXPECT_EQ(remote().chosenServer(), kServerJid);
    EXPECT_FALSE(service().choosingServer());
    // Two changes: the choosing began, and it ended with the pick.
    ASSERT_EQ(choice.count(), 2);
    EXPECT_TRUE(model().polling());
    EXPECT_EQ(service().pollTimer()->interval(), station::kClientPollMs);

    // The first poll, at once, asks the server the model names.
    EXPECT_TRUE(Has(socket_.TakeWrites(), "to=\"" + kServerJid + "\""));
    Inject("<message from='" + kServerJid + "' type='chat'><body>" +
           Base64Encode(kPacket.data(), kPacket.size()) + "</body></message>");
    EXPECT_TRUE(model().readings()[0][0].present);
    EXPECT_NE(remote().receiveLight(), ReceiveLight::Off);

    // Only the model is changed; the service has to take the address from it at the next poll,
    // with no call of its own.
    remote().setChosenServer(kOtherServerJid);
    // The poll under way has to end before the tick, which stands in for waiting out the poll
    // interval.
    ASSERT_TRUE(WaitUntil([&] { return !model().source()->busy(); }, kBoundMs));
    model().tick();
    EXPECT_TRUE(Has(socket_.TakeWrites(), "to=\"" + kOtherServerJid + "\""));

    // Signed off by the server: back to idle, nothing chosen.
    socket_.connected = false;
    session().HandleDisconnected();
    EXPECT_EQ(model().mode(), station::ConnectionMode::Idle);
    EXPECT_TRUE(remote().chosenServer().empty());
    EXPECT_EQ(remote().receiveLight(), ReceiveLight::Off);
    EXPECT_FALSE(service().engaged());
}

TEST_F(Service, MessagesGoToTheNotifier) {
    // Makes the opening of the port fail.
    serial_.failOpenCode = 1;
    service().openSerial();
    ASSERT_EQ(notifier_.notes.size(), 1u);
    EXPECT_EQ(notifier_.notes[0].kind, "warning");
    EXPECT_EQ(notifier_.notes[0].caption, "Błąd portu szeregowego");
    EXPECT_EQ(model().linkState(), station::LinkState::Error);
}

namespace {

// The stored password's key file is gone (a new user profile, a restored
// backup): the message names the key file and says how to store the
// password again, not "no password given".
TEST_F(Service, AMissingKeyFileIsNamedWithTheWayToStoreThePasswordAgain) {
    const std::string keyFile = secret::PasswordStore().keyFilePath();
    // remove returns false for a file that does not exist, so this also proves that SetUp had
    // created the key.
    ASSERT_TRUE(std::filesystem::remove(keyFile));
    EXPECT_FALSE(service().startClient());  // the question is cancelled, as headless
    EXPECT_EQ(notifier_.passwordQuestions, 1);
    // Exactly one note: the cancelled question adds no second message of its own.
    ASSERT_EQ(notifier_.notes.size(), 1u);
    EXPECT_EQ(notifier_.notes[0].caption, "Błąd XMPP");
    EXPECT_TRUE(Has(notifier_.notes[0].text, keyFile)) << notifier_.notes[0].text;
    EXPECT_TRUE(Has(notifier_.notes[0].text, "wiatrownik --set-password"))
        << notifier_.notes[0].text;
    EXPECT_FALSE(Has(notifier_.notes[0].text, "Nie podano")) << notifier_.notes[0].text;
}

}  // namespace

TEST_F(Service, WithHc12TheServerSignsInUnderTheChannelReadAndAnewWhenItChanges) {
    auto line = [](const std::string& text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    service().setHc12(true);
    service().setServeWhenLinked(true);
    // One reply for each command in turn: OK for HCATON, the channel for AT+RC, OK for HCATOFF.
    serial_.replies = {line("OK\r\n"), line("OK+RC005\r\n"), line("OK\r\n")};
    service().openSerial();
    // The sign-in waits for the channel read.
    ASSERT_TRUE(WaitUntil([&] { return !session().Account().resource.empty(); }, kBoundMs));
    const auto wire = serial_.written();
    // Guards the begin() + 3 below. Polls may already have followed, so just the first three
    // writes are compared.
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 3),
              (std::vector<std::string>{"HCATON", "AT+RC\r\n", "HCATOFF"}));
    EXPECT_EQ(session().Account().resource, "Serwer/dom.example/" + serial_.port() + "/C005");
    SignIn();
    ASSERT_EQ(remote().serverSwitch(), ServerSwitch::On);

    // A channel chosen while serving: signed in anew under it.
    serial_.replies = {line("OK\r\n"), line("OK+C009\r\n"), line("OK\r\n")};
    service().setChannel("C009");
    // Waits for the new channel by name, since the resource is already filled in with C005 and a
    // test for non-empty would pass at once.
    ASSERT_TRUE(WaitUntil([&] { return Has(session().Account().resource, "/C009"); }, kBoundMs))
        << session().Account().resource;
    EXPECT_EQ(session().Account().resource, "Serwer/dom.example/" + serial_.port() + "/C009");
}

// A start with the history's pressure samples of the last hours: the
// tendency is there with the first reading, not three hours later.
TEST_F(Service, ThePressureTendencyStartsFromTheHistory) {
    // Taken from the program's clock, so that the samples and the later reading lie on one time
    // scale.
    const std::int64_t now = program_.clock.now();
    {
        // The block closes this history before the service opens its own on the same directory.
        StationHistory earlier(QDir::currentPath(), [] { return HistorySettings{}; });
        // One sample a minute from 3 h 10 min ago to two minutes ago, 189 in all; the extra ten
        // minutes make sure that one lies three hours back.
        for (std::int64_t t = now - 3 * 3600 - 600; t < now - 60; t += 60)
            ASSERT_TRUE(earlier.record(t, {{"press", 1002.f}}));
    }
    // Called for its effect alone: the history has to be opened before the first reading arrives.
    service().history();
    model().setMode(station::ConnectionMode::Serial);
    // 20.0 °C, 50 %, 1000 hPa in the example maps' words.
    model().applyPoll(station::PollResult::Payload({0x58, 0x02, 0xF4, 0x01, 0xE8, 0x03}));
    const Reading* ptend = service().derived().value("ptend");
    ASSERT_NE(ptend, nullptr);
    ASSERT_TRUE(ptend->present);
    // 1000 hPa now less 1002 hPa three hours ago gives -2.0. The words are sent low byte first: E8
    // 03 is 0x03E8, or 1000.
    EXPECT_NEAR(ptend->value, -2.0, 1e-4);
    EXPECT_EQ(service().derived().tendency(), "spada");
}
