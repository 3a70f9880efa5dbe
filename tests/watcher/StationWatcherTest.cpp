// The watcher over the session on the socket double: what it asks, that a
// gone presence stops the asking, that only the watched copy's answers
// count, and the lines it sends to Notify (also those that wait for a
// sign-in).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSignalSpy>
#include <chrono>
#include <memory>
#include <vector>

#include "AlarmNotifier.h"
#include "FakeClock.h"
#include "FakeTimers.h"
#include "FakeXmppSocket.h"
#include "StationWatcher.h"
#include "XmppSession.h"

namespace {

using namespace std::chrono_literals;

const std::string kHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='example.net'>";
const std::string kStation = "tarvel@example.net/Serwer/pc/ttyUSB0/C000";
const std::string kPhone = "telefon@example.net";
const std::string kAsk = "<body>at+state?</body>";

// A valid state packet as a serving copy's chat answer.
std::string Answer(const std::string& from) {
    const char packet[] = {3, 0x10, 0x20, 0x30, 0x10 ^ 0x20 ^ 0x30};
    return "<message type='chat' from='" + from + "'><body>" +
           QByteArray(packet, sizeof packet).toBase64().toStdString() + "</body></message>";
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Signs `session` in over `socket` as the watcher's account (the old
// sign-in), then hands it `more` units.
void SignInOn(FakeXmppSocket& socket, XmppSession& session,
              const std::vector<std::string>& more = {}) {
    XmppAccount a;
    a.server = "example.net";
    a.port = 5222;
    a.user = "straznik";
    a.password = "tajne";
    a.resource = "Klient/nas/1700000000";
    a.tls = false;
    a.allowPlainPassword = true;
    session.ConnectToServer(a);
    socket.connected = true;
    session.HandleConnected();
    std::vector<std::string> units = {kHeader, "<iq type='result' id='auth_1'/>"};
    units.insert(units.end(), more.begin(), more.end());
    for (const std::string& unit : units) {
        socket.reads.push_back(unit);
        session.HandleReadable();
    }
}

class Watching : public testing::Test {
  protected:
    void Inject(const std::string& text) {
        socket_.reads.push_back(text);
        session_.HandleReadable();
    }
    void SignIn() {
        SignInOn(socket_, session_);
        ASSERT_TRUE(session_.SignedIn());
    }
    // Lets `ms` pass with the server's whitespace keepalive now and then,
    // so the session's own ping never ends the link.
    void Pass(std::int64_t ms) {
        for (; ms > 30'000; ms -= 30'000) {
            timers_.Advance(30'000);
            Inject(" ");
        }
        timers_.Advance(ms);
    }
    std::unique_ptr<watcher::StationWatcher> Watch(const std::string& station) {
        watcher::WatchSettings s;
        s.station = station;
        s.every = 8s;
        s.lostAfter = 120s;
        return std::make_unique<watcher::StationWatcher>(session_, notice_, s, timers_, wall_);
    }

    FakeXmppSocket socket_;
    FakeTimers timers_;
    FakeClock wall_{1'800'000'000};
    XmppSession session_{socket_, wall_, &timers_};
    alarms::AlarmNotifier notice_{session_, {QString::fromStdString(kPhone)}};
};

}  // namespace

TEST_F(Watching, AsksTheCopyStopsWhileItIsGoneAndTellsNotify) {
    auto watch = Watch(kStation);
    SignIn();
    // Asked at once on sign-in, as a chat request to the copy's full JID.
    std::string sent = socket_.TakeWrites();
    EXPECT_EQ(Count(sent, kAsk), 1u) << sent;
    EXPECT_NE(sent.find("to=\"" + kStation + "\""), std::string::npos) << sent;
    QSignalSpy heard(watch.get(), &watcher::StationWatcher::heard);
    Inject(Answer(kStation));
    EXPECT_EQ(heard.count(), 1);
    // Answered: the next question goes at the next beat.
    timers_.Advance(7999);
    EXPECT_EQ(Count(socket_.AllWrites(), kAsk), 0u);
    timers_.Advance(1);
    EXPECT_EQ(Count(socket_.TakeWrites(), kAsk), 1u);

    // Gone: no more questions (they would only be stored for it).
    Inject(Answer(kStation));  // at 8 s
    Inject("<presence from='" + kStation + "' type='unavailable'/>");
    Pass(24000);
    EXPECT_EQ(Count(socket_.TakeWrites(), kAsk), 0u);

    // A stranger's packet is not the station's answer.
    Inject(Answer("obcy@example.net/Serwer/pc/ttyUSB0/C000"));
    Inject(Answer("tarvel@example.net/Serwer/inny/ttyS0/C000"));
    EXPECT_EQ(heard.count(), 2);

    // Quiet for lostAfter since the last answer: one line to Notify,
    // naming that answer's time.
    QSignalSpy lost(watch.get(), &watcher::StationWatcher::lost);
    Pass(127'900 - 32'000);
    EXPECT_EQ(lost.count(), 0);
    Pass(200);
    ASSERT_EQ(lost.count(), 1);
    std::string sent2 = socket_.TakeWrites();
    EXPECT_NE(sent2.find("to=\"" + kPhone + "\""), std::string::npos) << sent2;
    EXPECT_NE(sent2.find(watcher::LostLine("tarvel@example.net", wall_.now())), std::string::npos)
        << sent2;
    Pass(600'000);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(Count(socket_.TakeWrites(), kAsk), 0u);

    // Back in the list: asked at once; its answer ends the loss.
    QSignalSpy back(watch.get(), &watcher::StationWatcher::back);
    Inject("<presence from='" + kStation + "'/>");
    EXPECT_EQ(Count(socket_.TakeWrites(), kAsk), 1u);
    Inject(Answer(kStation));
    EXPECT_EQ(back.count(), 1);
    const std::string sent3 = socket_.TakeWrites();
    EXPECT_NE(sent3.find("<body>Stacja tarvel@example.net znów działa</body>"), std::string::npos)
        << sent3;
    EXPECT_EQ(lost.count(), 1);
}

TEST_F(Watching, ABareJidIsAskedAtTheServingResourceThatAnswers) {
    auto watch = Watch("Tarvel@example.net");
    SignIn();
    EXPECT_NE(socket_.TakeWrites().find("to=\"Tarvel@example.net\""), std::string::npos);
    // A client of the same account is not the serving copy.
    Inject("<presence from='tarvel@example.net/Klient/dom/1'/>");
    EXPECT_EQ(watch->asking(), "Tarvel@example.net");
    Inject(Answer(kStation));
    EXPECT_EQ(watch->asking(), kStation);
    // Lost: asked at the bare JID again, where a copy with a new resource
    // answers too.
    Pass(121'000);
    EXPECT_TRUE(watch->state().lost());
    EXPECT_EQ(watch->asking(), "Tarvel@example.net");
}

TEST_F(Watching, ALineSaidWhileSignedOutWaitsAndOnlyTheLatestGoes) {
    notice_.Send(QStringLiteral("station"), QStringLiteral("Stacja a@b nie odpowiada od 03:12"));
    notice_.Send(QStringLiteral("station"), QString::fromUtf8("Stacja a@b znów działa"));
    EXPECT_EQ(notice_.Waiting(), 1u);
    SignIn();
    const std::string sent = socket_.TakeWrites();
    EXPECT_EQ(Count(sent, "to=\"" + kPhone + "\""), 1u) << sent;
    EXPECT_NE(sent.find("znów działa"), std::string::npos) << sent;
    EXPECT_EQ(notice_.Waiting(), 0u);
}

TEST_F(Watching, AsksToFollowThePresenceOnlyWithoutASubscription) {
    struct Case {
        const char* item;  // the roster's item for the station's account
        bool asks;
    };
    const Case cases[] = {{"", true},
                          {"<item jid='tarvel@example.net' subscription='from'/>", true},
                          {"<item jid='tarvel@example.net' subscription='to'/>", false},
                          {"<item jid='Tarvel@example.net' subscription='both'/>", false}};
    for (const Case& c : cases) {
        FakeXmppSocket socket;
        XmppSession session(socket, wall_, &timers_);
        alarms::AlarmNotifier notice(session, {QString::fromStdString(kPhone)});
        watcher::WatchSettings s;
        s.station = kStation;
        watcher::StationWatcher watch(session, notice, s, timers_, wall_);
        SignInOn(socket, session,
                 {"<iq type='result' id='iq_jabber:iq:roster_1'><query "
                  "xmlns='jabber:iq:roster'>" +
                  std::string(c.item) + "</query></iq>"});
        ASSERT_TRUE(session.SignedIn()) << c.item;
        const std::string subscribe = "<presence to=\"tarvel@example.net\" type=\"subscribe\"/>";
        EXPECT_EQ(Count(socket.AllWrites(), subscribe), c.asks ? 1u : 0u)
            << c.item << ": " << socket.AllWrites();
    }
}
