// Order of the addresses to try for a domain, over canned SRV answers.
#include <gtest/gtest.h>

#include <deque>

#include "SrvOrder.h"

namespace {

using srv::ConnectTarget;
using srv::SrvRecord;

// Gives the scripted numbers in turn (0 once they run out) and keeps the
// bounds it was asked for.
struct ScriptedRandom {
    // Taken from the front, one per draw. A script may be shorter than the number of draws.
    std::deque<std::uint32_t> values;
    std::vector<std::uint32_t> bounds;
    // The returned function keeps a pointer to this object, so the object has to outlive it and
    // stay in place.
    srv::RandomSource source() {
        return [this](std::uint32_t bound) {
            bounds.push_back(bound);
            // Written as `0u` because the lambda has no stated return type: both returns must
            // deduce the same unsigned type.
            if (values.empty()) return 0u;
            const std::uint32_t v = values.front();
            values.pop_front();
            return v;
        };
    }
};

ConnectTarget Tls(const char* host, std::uint16_t port) {
    return {host, port, true};
}
ConnectTarget Tcp(const char* host, std::uint16_t port) {
    return {host, port, false};
}

// Marks direct TLS in the text, so that a failed comparison shows a wrong connection kind as well
// as a wrong order.
std::string Show(const std::vector<ConnectTarget>& targets) {
    std::string s;
    for (const ConnectTarget& t : targets)
        s += t.host + ":" + std::to_string(t.port) + (t.directTls ? "/tls " : " ");
    return s;
}

// The weight rows follow the SRV rule: add up the weights in turn and take the first record whose
// sum reaches the drawn number. With weights 10 and 30 the sums are 10 and 40, so 5 and 10 pick
// the first and 11 the second. A record of weight 0 is considered first: its sum is 0, which a
// draw of 0 reaches and a draw of 1 does not.
TEST(SrvOrder, ConnectOrderOverCannedAnswers) {
    const struct {
        const char* name;
        // Services reached with TLS from the first byte; the list below holds those that start
        // plain. A sole `.` as target means that the service is not offered, which also removes
        // the host's own entry for it. An empty list leaves that entry in place.
        std::vector<SrvRecord> directTls;
        std::vector<SrvRecord> startTls;
        bool useTls;
        // One number per draw. Rows that leave it empty get 0 each time, which is enough where
        // priority alone settles the order.
        std::deque<std::uint32_t> random;
        // Usually ends with the host itself, 5223 before 5222, as a last resort. In the row with
        // `H.PL.` the final dot is dropped and letter case is ignored when comparing, so `h.pl` on
        // 5223 is not added a second time.
        std::vector<ConnectTarget> expected;
    } cases[] = {
        {"no records: the host itself", {}, {}, true, {}, {Tls("h.pl", 5223), Tcp("h.pl", 5222)}},
        {"no records, no TLS", {}, {}, false, {}, {Tcp("h.pl", 5222)}},
        {"priority ascending",
         {},
         {{"b.pl", 5222, 20, 0}, {"a.pl", 5269, 10, 0}, {"c.pl", 5222, 30, 0}},
         true,
         {},
         {Tcp("a.pl", 5269), Tcp("b.pl", 5222), Tcp("c.pl", 5222), Tls("h.pl", 5223),
          Tcp("h.pl", 5222)}},
        {"weights: low number picks the first share",
         {},
         {{"a.pl", 1, 0, 10}, {"b.pl", 2, 0, 30}},
         false,
         {5, 0},
         {Tcp("a.pl", 1), Tcp("b.pl", 2), Tcp("h.pl", 5222)}},
        {"weights: number past the first share picks the second",
         {},
         {{"a.pl", 1, 0, 10}, {"b.pl", 2, 0, 30}},
         false,
         {11, 0},
         {Tcp("b.pl", 2), Tcp("a.pl", 1), Tcp("h.pl", 5222)}},
        {"weights: share boundary belongs to the earlier record",
         {},
         {{"a.pl", 1, 0, 10}, {"b.pl", 2, 0, 30}},
         false,
         {10, 0},
         {Tcp("a.pl", 1), Tcp("b.pl", 2), Tcp("h.pl", 5222)}},
        {"weight 0 only when the number is 0",
         {},
         {{"w.pl", 1, 0, 5}, {"z.pl", 2, 0, 0}},
         false,
         {0, 0},
         {Tcp("z.pl", 2), Tcp("w.pl", 1), Tcp("h.pl", 5222)}},
        {"weight 0 passed over otherwise",
         {},
         {{"w.pl", 1, 0, 5}, {"z.pl", 2, 0, 0}},
         false,
         {1, 0},
         {Tcp("w.pl", 1), Tcp("z.pl", 2), Tcp("h.pl", 5222)}},
        {"both sets ordered as one by priority",
         {{"tls.pl", 443, 5, 0}},
         {{"tcp.pl", 5222, 0, 0}, {"late.pl", 5222, 9, 0}},
         true,
         {},
         {Tcp("tcp.pl", 5222), Tls("tls.pl", 443), Tcp("late.pl", 5222), Tls("h.pl", 5223),
          Tcp("h.pl", 5222)}},
        {"equal priority and weight 0: direct TLS first",
         {{"x.pl", 5223, 0, 0}},
         {{"x.pl", 5222, 0, 0}},
         true,
         {},
         {Tls("x.pl", 5223), Tcp("x.pl", 5222), Tls("h.pl", 5223), Tcp("h.pl", 5222)}},
        {"without TLS direct-TLS records are left out",
         {{"x.pl", 5223, 0, 0}},
         {{"y.pl", 5222, 0, 0}},
         false,
         {},
         {Tcp("y.pl", 5222), Tcp("h.pl", 5222)}},
        {"\".\" for direct TLS: no 5223 either",
         {{".", 0, 0, 0}},
         {{"y.pl", 5222, 0, 0}},
         true,
         {},
         {Tcp("y.pl", 5222), Tcp("h.pl", 5222)}},
        {"\".\" for plain: no 5222 either", {}, {{".", 0, 0, 0}}, true, {}, {Tls("h.pl", 5223)}},
        {"\".\" for both: nothing to try", {{".", 0, 0, 0}}, {{".", 0, 0, 0}}, true, {}, {}},
        {"records without a target or port are skipped",
         {},
         {{"", 5222, 0, 0}, {"p.pl", 0, 0, 0}, {".", 5222, 0, 0}, {"q.pl", 5222, 1, 0}},
         true,
         {},
         {Tcp("q.pl", 5222), Tls("h.pl", 5223), Tcp("h.pl", 5222)}},
        {"the host met again is tried once",
         {{"H.PL.", 5223, 0, 0}},
         {{"h.pl", 5222, 0, 0}, {"h.pl", 5222, 1, 0}},
         true,
         {},
         {Tls("H.PL", 5223), Tcp("h.pl", 5222)}},
    };
    for (const auto& c : cases) {
        // Built anew for each row, because drawing removes numbers from the script.
        ScriptedRandom random{c.random, {}};
        const std::vector<ConnectTarget> got =
            srv::ConnectOrder(c.directTls, c.startTls, "h.pl", c.useTls, random.source());
        EXPECT_EQ(got, c.expected)
            << c.name << "\n got: " << Show(got) << "\n want: " << Show(c.expected);
    }
}

TEST(SrvOrder, RandomNumberIsDrawnOverTheRemainingWeights) {
    // Three numbers for four draws; the last one falls back to 0. With no record of weight 0, a
    // draw of 0 takes the first one left, so the order stays a, b, c.
    ScriptedRandom random{{0, 0, 0}, {}};
    const std::vector<SrvRecord> ordered = srv::OrderSrvRecords(
        {{"a", 1, 0, 10}, {"b", 1, 0, 30}, {"c", 1, 0, 60}, {"d", 1, 7, 4}}, random.source());
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[0].target, "a");
    // The priority 7 record comes last and its weight is not part of the first sum: 10 + 30 + 60 =
    // 100.
    EXPECT_EQ(ordered[3].target, "d");
    // 100 for three, 90 for the two left, 60 for the last, 4 alone.
    EXPECT_EQ(random.bounds, (std::vector<std::uint32_t>{100, 90, 60, 4}));
    // A source that answers past the bound still picks a record.
    const auto wild = [](std::uint32_t) { return 1000u; };
    EXPECT_EQ(srv::OrderSrvRecords({{"a", 1, 0, 1}, {"b", 1, 0, 1}}, wild).size(), 2u);
}

TEST(SrvOrder, SystemRandomFollowsTheWeights) {
    // 1 against 99: the heavy one comes first nearly always, both always.
    const srv::RandomSource random = srv::SystemRandom();
    int heavyFirst = 0;
    for (int i = 0; i < 200; ++i) {
        const auto ordered =
            srv::OrderSrvRecords({{"light", 1, 0, 1}, {"heavy", 1, 0, 99}}, random);
        ASSERT_EQ(ordered.size(), 2u);
        // The comparison adds 1 or 0.
        heavyFirst += ordered[0].target == "heavy";
    }
    // The heavy record has 99 of the 100 shares, so nearly all 200 rounds should start with it.
    // Asking for more than 150 leaves wide room for chance while still failing an even split,
    // which would give about 100.
    EXPECT_GT(heavyFirst, 150);
    // The bound itself is a permitted result. Without it the last record's full sum could not be
    // drawn.
    for (int i = 0; i < 50; ++i) EXPECT_LE(random(3), 3u);
}

// Keeps the asked names and lets the test answer them in any order.
class CannedLookup : public srv::SrvLookup {
  public:
    // Keeps the callback without calling it, so `locate` returns with the question still open and
    // the test decides when and in what order answers arrive.
    void lookup(const std::string& name, Done done) override {
        asked.push_back({name, std::move(done)});
    }
    void answer(const std::string& name, Answer a) {
        // Picks the oldest question of that name that is still unanswered; an emptied callback
        // marks an answered one.
        for (auto& [n, done] : asked)
            if (n == name && done) {
                // The callback is taken out and its slot cleared before the call. It might ask
                // again and so grow `asked`, which can move the entries and leave `done` dangling.
                // For the same reason the loop is left right after the call.
                Done d = std::move(done);
                done = nullptr;
                d(std::move(a));
                return;
            }
        ADD_FAILURE() << "not asked: " << name;
    }
    std::vector<std::pair<std::string, Done>> asked;
};

struct Catcher {
    // Counting the calls shows an early or repeated announcement, which the last list alone would
    // hide.
    int calls = 0;
    std::vector<ConnectTarget> last;
};

TEST(ServerLocator, AsksBothServicesAndAnnouncesOnceBothAnswered) {
    CannedLookup dns;
    srv::ServerLocator locator(dns, [](std::uint32_t) { return 0u; });
    Catcher caught;
    QObject::connect(&locator, &srv::ServerLocator::located,
                     [&](const std::vector<ConnectTarget>& t) {
                         ++caught.calls;
                         caught.last = t;
                     });
    // The first name is the domain used in the SRV questions, the second the host to fall back to.
    // They differ here so that a mix-up shows.
    locator.locate("example.org", "xmpp.example.org", true);
    ASSERT_EQ(dns.asked.size(), 2u);
    EXPECT_EQ(dns.asked[0].first, "_xmpps-client._tcp.example.org");
    EXPECT_EQ(dns.asked[1].first, "_xmpp-client._tcp.example.org");

    // Answered in the reverse order of asking. One answer must not trigger the announcement,
    // whichever comes first.
    dns.answer("_xmpp-client._tcp.example.org", {{{"c2s.example.org", 5222, 0, 0}}, false});
    EXPECT_EQ(caught.calls, 0);
    // A failed lookup counts as no records.
    dns.answer("_xmpps-client._tcp.example.org", {{}, true});
    ASSERT_EQ(caught.calls, 1);
    // The failed lookup did not remove port 5223 of the host, unlike an answer of `.` would.
    EXPECT_EQ(caught.last, (std::vector<ConnectTarget>{Tcp("c2s.example.org", 5222),
                                                       Tls("xmpp.example.org", 5223),
                                                       Tcp("xmpp.example.org", 5222)}));
}

TEST(ServerLocator, StaleAnswersAndCancelAreIgnored) {
    CannedLookup dns;
    Catcher caught;
    // Held by pointer so that the test can destroy it while a question is open.
    auto locator = std::make_unique<srv::ServerLocator>(dns);
    QObject::connect(locator.get(), &srv::ServerLocator::located,
                     [&](const std::vector<ConnectTarget>& t) {
                         ++caught.calls;
                         caught.last = t;
                     });
    // Without TLS only the plain service is asked.
    locator->locate("old.pl", "old.pl", false);
    ASSERT_EQ(dns.asked.size(), 1u);
    EXPECT_EQ(dns.asked[0].first, "_xmpp-client._tcp.old.pl");
    // Starting again replaces the search in progress. The first question remains open in the
    // lookup, and its late answer must not count for the new domain.
    locator->locate("new.pl", "new.pl", false);
    dns.answer("_xmpp-client._tcp.old.pl", {{{"old-srv.pl", 5222, 0, 0}}, false});
    EXPECT_EQ(caught.calls, 0);
    // An empty answer that did not fail still leads to an announcement: the host itself, on 5222
    // alone because TLS is off.
    dns.answer("_xmpp-client._tcp.new.pl", {});
    ASSERT_EQ(caught.calls, 1);
    EXPECT_EQ(caught.last, (std::vector<ConnectTarget>{Tcp("new.pl", 5222)}));

    locator->locate("c.pl", "c.pl", true);
    // The lookup still holds both callbacks, so the answers below really are delivered and the
    // locator has to drop them.
    locator->cancel();
    dns.answer("_xmpps-client._tcp.c.pl", {});
    dns.answer("_xmpp-client._tcp.c.pl", {});
    EXPECT_EQ(caught.calls, 1);

    // An answer after the locator is gone reaches nobody.
    locator->locate("gone.pl", "gone.pl", false);
    // The stored callback outlives the locator, so it must not touch the destroyed object when it
    // is called.
    locator.reset();
    dns.answer("_xmpp-client._tcp.gone.pl", {});
    EXPECT_EQ(caught.calls, 1);
}

}  // namespace
