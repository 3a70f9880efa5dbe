// The engine against a real Prosody on loopback: sign-in, roster, presence
// between two resources of one account, and the chat request between two
// engines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "Clock.h"
#include "ProsodyServer.h"
#include "QtXmppSocket.h"
#include "XMPP.h"

namespace {

const char* kUser = "tarvel";
const char* kPassword = "s3cret&<pass>";

// Runs the event loop until the condition holds or ms pass.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    QTimer tick;  // wakes the wait below to look at the condition again
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// One copy of the program's XMPP side: socket, engine, and a read handler
// that takes every event after each unit, as the main window does.
class Peer {
  public:
    Peer(const ProsodyServer& server, const std::string& password, const std::string& resource)
        : wrapper_(&socket_), x(&wrapper_, clock_) {
        x.clientName = "Tarvel";
        x.clientVersion = "1.1";
        x.OnUnit([this] { TakeEvents(); });
        QObject::connect(&socket_, &QTcpSocket::connected, [this, &server, password, resource] {
            x.server = server.domain();
            x.user = kUser;
            x.password = password;
            x.resource = resource;
            x.OpenStream();
        });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            x.ReadSocket();
            x.CheckTimeouts();
        });
        socket_.connectToHost(QString::fromStdString(server.host()),
                              static_cast<quint16>(server.port()));
    }

    std::function<void(const std::string&, const TPL&)> onEvent;

    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& e : seen)
            if (e.first == name) ++n;
        return n;
    }
    const TPL* Last(const std::string& name, const std::string& from = "") const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->first == name && (from.empty() || it->second.from == from)) return &it->second;
        return nullptr;
    }
    bool WaitFor(const std::string& name, int ms = 10000) {
        return WaitUntil([&] { return Count(name) > 0; }, ms);
    }
    std::string Jid() const { return x.user + "@" + x.server + "/" + x.resource; }

    std::vector<std::pair<std::string, TPL>> seen;

  private:
    void TakeEvents() {
        static const char* names[] = {"stream_opened", "auth_success", "auth_fail",
                                      "presence",      "message",      "iq_roster_result",
                                      "stream_error"};
        for (const char* name : names) {
            TPL e;
            if (!x.GetEvent(name, e)) continue;
            seen.emplace_back(name, e);
            if (std::string(name) == "stream_opened") x.Authenticate();
            if (std::string(name) == "auth_success") x.SendQuery("", "jabber:iq:roster");
            if (std::string(name) == "presence") x.UpdatePresence(e);
            if (onEvent) onEvent(name, e);
        }
    }

    SystemClock clock_;
    QTcpSocket socket_;
    QtXmppSocket wrapper_;

  public:
    XMPP x;
};

class ProsodyTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ProsodyServer>();
        std::string error;
        if (!server_->Register(kUser, kPassword, error) || !server_->Start(error)) {
            startError_ = error;
            server_.reset();
        }
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_) << "Prosody did not start: " << startError_; }

    static std::unique_ptr<ProsodyServer> server_;
    static std::string startError_;
};

std::unique_ptr<ProsodyServer> ProsodyTest::server_;
std::string ProsodyTest::startError_;

TEST_F(ProsodyTest, SignInWithTheRightPassword) {
    Peer a(*server_, kPassword, "Klient/h/1");
    ASSERT_TRUE(a.WaitFor("auth_success")) << server_->Log();
    EXPECT_TRUE(a.x.authenticated);
    EXPECT_EQ(a.Last("stream_opened")->from, "localhost");
    // The server sends our own presence back, "available" meaning no type.
    ASSERT_TRUE(WaitUntil([&] { return a.Last("presence", a.Jid()) != nullptr; }));
    const TPL* own = a.Last("presence", a.Jid());
    EXPECT_EQ(own->type, "");
    EXPECT_EQ(own->show, "available");
    EXPECT_EQ(own->status, "Szczęść Boże");
    ASSERT_TRUE(a.WaitFor("iq_roster_result"));
    EXPECT_TRUE(a.x.pendingQueries.empty());
    EXPECT_EQ(a.Count("stream_error"), 0);
}

TEST_F(ProsodyTest, SignInWithTheWrongPassword) {
    Peer a(*server_, "wrong", "Klient/h/2");
    ASSERT_TRUE(a.WaitFor("auth_fail")) << server_->Log();
    EXPECT_FALSE(a.x.authenticated);
    EXPECT_EQ(a.Count("auth_success"), 0);
}

// The server copy, on a thread of its own since Request blocks the caller's
// thread: announces itself every 300 ms, answers "at+state?" with a presence
// and then the reply, and ignores everything else.
class Responder {
  public:
    explicit Responder(const ProsodyServer& server) {
        thread_.reset(QThread::create([this, &server] {
            Peer peer(server, kPassword, "Serwer/h/COM3/C000");
            peer.onEvent = [this, &peer](const std::string& name, const TPL& e) {
                if (name == "presence") {
                    std::lock_guard lock(mutex_);
                    seenFrom_.insert(e.from);
                }
                if (name != "message" || e.type != "chat" || e.body != "at+state?") return;
                peer.x.SendPresence("available", "available", "busy", 30);
                peer.x.SendMessageStanza(e.from, "", "BQECAwQFBA==", "chat");
            };
            if (peer.WaitFor("iq_roster_result")) ready_ = true;
            QTimer announce;
            QObject::connect(&announce, &QTimer::timeout, [&peer] {
                peer.x.SendPresence("available", "available", "while( 1 ); ...", 30);
            });
            announce.start(300);
            WaitUntil([this] { return stop_.load(); }, 600000);
            peer.x.Leave();
            WaitUntil([] { return false; }, 100);  // let the sign-off go out
        }));
        thread_->start();
    }
    ~Responder() {
        stop_ = true;
        thread_->wait();
    }
    bool ready() const { return ready_; }
    bool SawClient(const std::string& jid) {
        return WaitUntil([&] {
            std::lock_guard lock(mutex_);
            return seenFrom_.count(jid) > 0;
        });
    }
    static std::string Jid() { return std::string(kUser) + "@localhost/Serwer/h/COM3/C000"; }

  private:
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::set<std::string> seenFrom_;
};

TEST_F(ProsodyTest, TwoEnginesSeeEachOtherAndRequestGetsTheReply) {
    Responder responder(*server_);
    ASSERT_TRUE(WaitUntil([&] { return responder.ready(); })) << server_->Log();
    Peer client(*server_, kPassword, "Klient/h/3");
    ASSERT_TRUE(client.WaitFor("iq_roster_result"));
    // A roster result empties the presences, so wait for one recorded after it.
    ASSERT_TRUE(WaitUntil([&] {
        return client.x.roster["tarvel@localhost"].presences.count("Serwer/h/COM3/C000") > 0;
    }));
    const TPRESENCE& seen = client.x.roster["tarvel@localhost"].presences["Serwer/h/COM3/C000"];
    EXPECT_EQ(seen.type, "");
    EXPECT_EQ(seen.show, "available");
    // And the server copy sees the client.
    ASSERT_TRUE(responder.SawClient(client.Jid()));

    std::string reply;
    ASSERT_TRUE(client.x.Request(Responder::Jid(), "at+state?", reply)) << server_->Log();
    EXPECT_EQ(reply, "BQECAwQFBA==");
    // The presence the responder sent before its reply is reported afterwards.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& [name, e] : client.seen)
            if (name == "presence" && e.from == Responder::Jid() && e.status == "busy") return true;
        return false;
    }));
    // The reply itself never reaches the event path.
    EXPECT_EQ(client.Count("message"), 0);

    reply = "untouched";
    EXPECT_FALSE(client.x.Request(Responder::Jid(), "at+silence", reply));
    EXPECT_EQ(reply, "untouched");
    EXPECT_FALSE(client.x.Request(std::string(kUser) + "@localhost", "at+state?", reply));
    EXPECT_EQ(reply, "untouched");
}

}  // namespace
