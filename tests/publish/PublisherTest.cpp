// The publisher against a Prosody started from the example configuration,
// with slixmpp clients as subscribers and intruders.
#include <memory>

#include "JournalCapture.h"
#include "ProsodyAccount.h"
#include "PublishSupport.h"
#include "Publisher.h"
#include "XmppSession.h"

namespace {

using publish::Publisher;
using publish::PublishSettings;

class PublisherTest : public PublishSuite<PublisherTest> {
  protected:
    static void SetUpTestSuite() {
        StartProsody({{"stacja", "stacja-pass"}, {"ola", "ola-pass"}, {"obcy", "obcy-pass"}});
    }

    // The station signed in, publishing on `node` with `access`.
    void Sign(const std::string& node, const std::string& access,
              const std::string& user = "stacja", const std::string& password = "stacja-pass") {
        PublishSettings s;
        s.enabled = true;
        s.service = server_->pubsubService();
        s.node = node;
        s.access = access;
        s.subscribers = {"ola@localhost"};
        s.minIntervalMs = 100;
        s.visitorDomain = server_->visitorDomain();
        publisher_.reset();  // it follows the session it was made on
        session_ = std::make_unique<XmppSession>(clock_);
        publisher_ = std::make_unique<Publisher>(*session_, s, std::vector<std::string>{});
        account_ = ProsodyAccount(*server_, user, password, "Stacja/test");
        session_->ConnectToServer(account_);
        ASSERT_TRUE(WaitUntil([&] { return session_->SignedIn(); }, 30000)) << server_->Log();
    }
    bool Ready() {
        return WaitUntil([&] { return publisher_->ready(); }, 30000);
    }
    std::string Current(int value) const {
        return "{\"time\":\"2027-01-02T12:00:0" + std::to_string(value % 10) +
               "+00:00\",\"link\":\"ok\",\"pages\":[{\"name\":\"P\",\"entries\":[{\"kind\":"
               "\"temp\",\"value\":" +
               std::to_string(value) + "}]}]}";
    }

    SystemClock clock_;
    XmppAccount account_;
    std::unique_ptr<XmppSession> session_;
    std::unique_ptr<Publisher> publisher_;
};

// A whitelist node: its member gets the last item at once and every new
// one; a stranger is refused.
TEST_F(PublisherTest, WhitelistNodeFeedsItsMembersOnly) {
    const std::string node = "wiatrownik/lista";
    Sign(node, "whitelist");
    ASSERT_TRUE(Ready()) << server_->Log();
    publisher_->setCurrent(Current(41));
    ASSERT_TRUE(WaitUntil([&] { return publisher_->published() >= 1; }, 30000));

    PubsubClient ola(*server_, "ola@localhost", "ola-pass",
                     {"subscribe", server_->pubsubService(), node});
    ASSERT_TRUE(ola.WaitFor("item current " + node)) << ola.Output();
    EXPECT_TRUE(ola.WaitFor("&quot;value&quot;:41", 0, 1) || ola.WaitFor("\"value\":41", 0, 1))
        << ola.Output();
    EXPECT_NE(ola.Output().find("urn:wiatrownik:readings:1"), std::string::npos);
    const std::size_t seen = ola.Output().size();
    publisher_->setCurrent(Current(42));
    EXPECT_TRUE(ola.WaitFor(":42}", seen)) << ola.Output();

    PubsubClient olaDay(*server_, "ola@localhost", "ola-pass",
                        {"subscribe", server_->pubsubService(), node + "/day"});
    ASSERT_TRUE(olaDay.WaitFor("subscribed")) << olaDay.Output();
    publisher_->setDay("{\"time\":\"2027-01-02T12:00:00+00:00\",\"kinds\":{}}");
    EXPECT_TRUE(olaDay.WaitFor("item day " + node + "/day ")) << olaDay.Output();
    EXPECT_NE(olaDay.Output().find("urn:wiatrownik:readings:1\">{\"time\""), std::string::npos)
        << olaDay.Output();

    PubsubClient stranger(*server_, "obcy@localhost", "obcy-pass",
                          {"subscribe-refused", server_->pubsubService(), node});
    ASSERT_TRUE(stranger.WaitFor("refused ")) << stranger.Output();
    EXPECT_EQ(stranger.Output().find("item "), std::string::npos) << stranger.Output();
}

// An open node: an anonymous visitor gets the items but cannot publish into
// the station's node; its chat gets no reply and one journal line; once it
// leaves, its subscription is removed.
TEST_F(PublisherTest, AnonymousVisitorReadsIsIgnoredAndIsRemovedWhenGone) {
    const std::string node = "wiatrownik/otwarta";
    JournalCapture journal;
    Sign(node, "open");
    ASSERT_TRUE(Ready()) << server_->Log();
    publisher_->setCurrent(Current(7));
    ASSERT_TRUE(WaitUntil([&] { return publisher_->published() >= 1; }, 30000));
    const std::string station = session_->OwnJid();
    {
        PubsubClient visitor(*server_, server_->visitorDomain(), "-",
                             {"subscribe", server_->pubsubService(), node, station});
        ASSERT_TRUE(visitor.WaitFor("item current " + node)) << visitor.Output();
        ASSERT_TRUE(visitor.WaitFor("presence-sent")) << visitor.Output();
        PubsubClient intruder(*server_, server_->visitorDomain(), "-",
                              {"publish", server_->pubsubService(), node});
        ASSERT_TRUE(intruder.WaitFor("refused ")) << intruder.Output();
        EXPECT_EQ(intruder.Output().find("published"), std::string::npos) << intruder.Output();
        PubsubClient chatter(*server_, server_->visitorDomain(), "-", {"chat", station, "GET"});
        ASSERT_TRUE(chatter.WaitFor("sent")) << chatter.Output();
        ASSERT_TRUE(WaitUntil([&] { return journal.contains("anonimowego gościa"); }, 30000));
        PubsubClient second(*server_, server_->visitorDomain(), "-", {"chat", station, "GET"});
        ASSERT_TRUE(second.WaitFor("sent")) << second.Output();
        RunEventsFor(500);
        EXPECT_EQ(chatter.Output().find("reply"), std::string::npos) << chatter.Output();
        int lines = 0;
        for (const std::string& l : journal.lines)
            lines += l.find("anonimowego gościa") != std::string::npos;
        EXPECT_EQ(lines, 1);
    }
    // The visitor's process ended: Prosody says "unavailable" to the station.
    EXPECT_TRUE(WaitUntil([&] { return publisher_->removed() >= 1; }, 60000)) << server_->Log();
}

// A publish the server refuses (the node deleted under it) is one journal
// line however often it repeats; a new sign-in sets the node up again and
// republishes the readings without a new one.
TEST_F(PublisherTest, RefusedPublishIsOneLineAndReconnectRepublishes) {
    const std::string node = "wiatrownik/znika";
    JournalCapture journal;
    Sign(node, "open");
    ASSERT_TRUE(Ready());
    publisher_->setCurrent(Current(1));
    ASSERT_TRUE(WaitUntil([&] { return publisher_->published() == 1; }, 30000));
    session_->Engine().SendText("<iq type='set' id='del' to='" + server_->pubsubService() +
                                "'><pubsub xmlns='http://jabber.org/protocol/pubsub#owner'>"
                                "<delete node='" +
                                node + "'/></pubsub></iq>");
    publisher_->setCurrent(Current(2));
    ASSERT_TRUE(WaitUntil([&] { return publisher_->refused() >= 1; }, 30000));
    publisher_->setCurrent(Current(3));
    ASSERT_TRUE(WaitUntil([&] { return publisher_->refused() >= 2; }, 30000));
    int lines = 0;
    for (const std::string& l : journal.lines)
        lines += l.find("odrzucił publikację") != std::string::npos;
    EXPECT_EQ(lines, 1);

    session_->Abort();
    ASSERT_TRUE(WaitUntil([&] { return !publisher_->ready(); }, 10000));
    session_->ConnectToServer(account_);
    ASSERT_TRUE(WaitUntil([&] { return publisher_->published() == 2; }, 30000)) << server_->Log();
    PubsubClient ola(*server_, "ola@localhost", "ola-pass",
                     {"subscribe", server_->pubsubService(), node});
    EXPECT_TRUE(ola.WaitFor(":3}")) << ola.Output();
}

// A node left with other settings is brought to the feed's with one line a
// node; one that already has them is taken as it is, without a line.
TEST_F(PublisherTest, ExistingNodeWithOtherSettingsIsReconfiguredOnce) {
    const std::string node = "wiatrownik/zmiana";
    JournalCapture journal;
    auto lines = [&] {
        int n = 0;
        for (const std::string& l : journal.lines)
            n += l.find("miał inne ustawienia") != std::string::npos;
        return n;
    };
    for (const char* access : {"open", "whitelist", "whitelist"}) {
        SCOPED_TRACE(access);
        Sign(node, access);
        ASSERT_TRUE(Ready()) << server_->Log();
        session_->Abort();
        if (std::string(access) == "open") {
            EXPECT_EQ(lines(), 0);
        }
    }
    // The second sign-in changed both nodes; the third found them right.
    EXPECT_EQ(lines(), 2);
}

// Only the component's admins create nodes: another account's set-up is
// refused with one line and nothing is published.
TEST_F(PublisherTest, NodeOfAnAccountThatIsNoAdminIsRefused) {
    JournalCapture journal;
    Sign("wiatrownik/cudza", "open", "ola", "ola-pass");
    ASSERT_TRUE(WaitUntil([&] { return journal.contains("nie pozwolił założyć"); }, 30000));
    publisher_->setCurrent(Current(5));
    RunEventsFor(300);
    EXPECT_FALSE(publisher_->ready());
    EXPECT_EQ(publisher_->published(), 0u);
}

}  // namespace
