// The command service: cutting commands out of chat bodies, what each asks
// of the station and what goes back, the sender check, and the order of
// replies while the station is slow.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Base64.h"
#include "CommandService.h"
#include "FakeStation.h"

namespace {

using remote::CommandService;
using Outcome = remote::CommandService::Outcome;

constexpr const char* kOwn = "tarvel@example.org/Serwer/stacja/ttyUSB0/C000";
constexpr const char* kClient = "tarvel@example.org/Klient/1700000000";

std::string Coded(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

class RecordingLogs : public remote::LogProvider {
  public:
    std::vector<std::pair<std::string, std::string>> asked;
    std::string answer;
    std::string Answer(const std::string& name, const std::string& kind) override {
        asked.emplace_back(name, kind);
        return answer;
    }
};

class CommandServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { Make(nullptr); }

    void Make(remote::LogProvider* logs) {
        CommandService::Notices notices;
        notices.remoteParty = [this](const std::string& from) { remote = from; };
        notices.refused = [this](const std::string& from, const std::string& command) {
            refused.push_back(from + " " + command);
        };
        notices.dropped = [this](const std::string& from, const std::string& command) {
            dropped.push_back(from + " " + command);
        };
        service = std::make_unique<CommandService>(
            station, logs,
            [this](const std::string& to, const std::string& type, const std::string& body) {
                sent.push_back({to, type, body});
            },
            notices);
        service->SetSenders(remote::SenderCheck(
            kOwn, remote::ParseAllowedClients(" Ala@Example.org , bob@example.org,, ")));
    }

    FakeStation station;
    std::unique_ptr<CommandService> service;
    std::vector<SentMessage> sent;
    std::vector<std::string> refused;
    std::vector<std::string> dropped;
    std::string remote = "unchanged";
};

TEST(ParseCommand, CutsCommandNameValueAndQueryFlag) {
    struct Case {
        const char* body;
        bool found;
        const char* command;
        const char* name;
        const char* value;
        bool query;
    };
    const Case cases[] = {
        {"at+state?", true, "state?", "state", "", true},
        {"at+state", true, "state", "state", "", false},
        {"at+state=1?", true, "state=1?", "state", "1", true},
        {"at+log1h=temp", true, "log1h=temp", "log1h", "temp", false},
        {"at+log12h=press", true, "log12h=press", "log12h", "press", false},
        {"xyz at+itworks?", true, "itworks?", "itworks", "", true},
        {"at+", true, "", "", "", false},
        {"at+?=x", true, "?=x", "", "", true},
        {"at+a=b=c", true, "a=b=c", "a", "b=c", false},
        {"at+at+state?", true, "at+state?", "at+state", "", true},
        {"AT+state?", false, "", "", "", false},
        {"state?", false, "", "", "", false},
        {"", false, "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto command = remote::ParseCommand(c.body);
        ASSERT_EQ(command.has_value(), c.found);
        if (!command) continue;
        EXPECT_EQ(command->command, c.command);
        EXPECT_EQ(command->name, c.name);
        EXPECT_EQ(command->value, c.value);
        EXPECT_EQ(command->query, c.query);
    }
}

// One row: a message, what the station answers, and what must happen.
TEST_F(CommandServiceTest, CommandsAndReplies) {
    struct Case {
        const char* what;
        std::string type;
        std::string body;
        std::optional<std::string> statePayload;
        std::optional<std::string> relayAnswer;
        std::vector<std::string> asked;
        std::optional<std::string> reply;
        Outcome outcome;
    };
    const std::string payload("\x10\x20", 2);
    const std::vector<Case> cases = {
        {"state query",
         "chat",
         "at+state?",
         payload,
         {},
         {"at+state?"},
         "AhAgMA==",
         Outcome::Handled},
        {"state without ? is relayed",
         "chat",
         "at+state",
         {},
         "OK\r\n",
         {"state"},
         "OK\r\n",
         Outcome::Handled},
        {"? after a value",
         "chat",
         "at+state=1?",
         payload,
         {},
         {"at+state?"},
         "AhAgMA==",
         Outcome::Handled},
        {"log1h", "chat", "at+log1h=temp", payload, "OK", {}, "n/a", Outcome::Handled},
        {"log12h", "chat", "at+log12h=press", payload, "OK", {}, "n/a", Outcome::Handled},
        {"text before the marker",
         "chat",
         "xyz at+itworks?",
         {},
         "OK",
         {"itworks"},
         "OK",
         Outcome::Handled},
        {"empty name, no answer",
         "chat",
         "at+",
         {},
         std::nullopt,
         {""},
         std::nullopt,
         Outcome::Handled},
        {"empty name, station says OK", "chat", "at+", {}, "xOKx", {""}, "xOKx", Outcome::Handled},
        {"value not passed on", "chat", "at+set=5", {}, "OK", {"set"}, "OK", Outcome::Handled},
        {"answer without OK",
         "chat",
         "at+itworks?",
         {},
         "ERROR\r\n",
         {"itworks"},
         std::nullopt,
         Outcome::Handled},
        {"answer cut at NUL",
         "chat",
         "at+x",
         {},
         std::string("OK\r\n\0OK junk", 11),
         {"x"},
         "OK\r\n",
         Outcome::Handled},
        {"OK only after NUL",
         "chat",
         "at+x",
         {},
         std::string("ERR\0OK", 6),
         {"x"},
         std::nullopt,
         Outcome::Handled},
        {"state query fails",
         "chat",
         "at+state?",
         std::nullopt,
         {},
         {"at+state?"},
         std::nullopt,
         Outcome::Handled},
        {"payload too long",
         "chat",
         "at+state?",
         std::string(31, '\x01'),
         {},
         {"at+state?"},
         std::nullopt,
         Outcome::Handled},
        {"no marker", "chat", "hello", payload, "OK", {}, std::nullopt, Outcome::Ignored},
        {"not chat", "normal", "at+state?", payload, "OK", {}, std::nullopt, Outcome::Ignored},
        {"no type", "", "at+state?", payload, "OK", {}, std::nullopt, Outcome::Ignored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        station.asked.clear();
        sent.clear();
        remote = "unchanged";
        station.statePayload = c.statePayload;
        station.relayAnswer = c.relayAnswer;

        EXPECT_EQ(service->Serve(kClient, c.type, c.body), c.outcome);
        EXPECT_EQ(station.asked, c.asked);
        if (c.reply) {
            EXPECT_EQ(sent, (std::vector<SentMessage>{{kClient, c.type, *c.reply}}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // A command sets the remote party whether or not it gets a reply.
        EXPECT_EQ(remote, c.outcome == Outcome::Ignored ? "unchanged" : kClient);
        EXPECT_FALSE(service->Busy());
    }
    EXPECT_TRUE(refused.empty());
}

TEST_F(CommandServiceTest, LogCommandsAskTheProviderWithTheKind) {
    RecordingLogs logs;
    logs.answer = "log1h temp\n12:00 21.5\n12:01 21.6\n";
    Make(&logs);
    EXPECT_EQ(service->Serve(kClient, "chat", "at+log1h=temp"), Outcome::Handled);
    logs.answer.clear();  // nothing to say gives "n/a", never an empty body
    EXPECT_EQ(service->Serve(kClient, "chat", "at+log12h=press?"), Outcome::Handled);
    EXPECT_EQ(service->Serve(kClient, "chat", "at+log12h"), Outcome::Handled);

    EXPECT_EQ(logs.asked, (std::vector<std::pair<std::string, std::string>>{
                              {"log1h", "temp"}, {"log12h", "press"}, {"log12h", ""}}));
    EXPECT_EQ(sent,
              (std::vector<SentMessage>{{kClient, "chat", "log1h temp\n12:00 21.5\n12:01 21.6\n"},
                                        {kClient, "chat", "n/a"},
                                        {kClient, "chat", "n/a"}}));
    EXPECT_TRUE(station.asked.empty());
}

TEST_F(CommandServiceTest, OnlyAllowedSendersAreServed) {
    struct Case {
        const char* from;
        bool served;
    };
    const Case cases[] = {
        {"tarvel@example.org/Klient/1", true},  // own account, other resource
        {"TARVEL@Example.ORG/Klient/1", true},  // letter case does not matter
        {"tarvel@example.org", true},           // bare JID
        {"ala@example.org/telefon", true},      // listed, other case, blanks
        {"Bob@Example.Org/x/y", true},          // listed
        {"eve@example.org/Klient/1", false},    // not listed
        {"tarvel@example.org.evil/x", false},   // own JID only as a prefix
        {"xtarvel@example.org/x", false},
        {"example.org", false},          // the server itself
        {"/tarvel@example.org", false},  // no bare part at all
        {"", false},
    };
    station.statePayload = std::string("\x01", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        station.asked.clear();
        sent.clear();
        refused.clear();
        remote = "unchanged";
        const Outcome outcome = service->Serve(c.from, "chat", "at+state?");
        if (c.served) {
            EXPECT_EQ(outcome, Outcome::Handled);
            EXPECT_EQ(station.asked, std::vector<std::string>{"at+state?"});
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].to, c.from);
            EXPECT_EQ(remote, c.from);
            EXPECT_TRUE(refused.empty());
        } else {
            EXPECT_EQ(outcome, Outcome::Refused);
            EXPECT_TRUE(station.asked.empty());
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(remote, "unchanged");
            EXPECT_EQ(refused, std::vector<std::string>{std::string(c.from) + " state?"});
        }
    }
}

TEST_F(CommandServiceTest, NobodyIsServedBeforeTheSendersAreSet) {
    CommandService fresh(
        station, nullptr,
        [this](const std::string& to, const std::string& type, const std::string& body) {
            sent.push_back({to, type, body});
        });
    EXPECT_EQ(fresh.Serve(kClient, "chat", "at+state?"), Outcome::Refused);
    EXPECT_EQ(fresh.Serve(kOwn, "chat", "at+log1h=temp"), Outcome::Refused);
    EXPECT_TRUE(station.asked.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(CommandServiceTest, EachReplyGoesToTheSenderOfItsCommand) {
    station.answerAtOnce = false;
    const std::string ala = "ala@example.org/okno";
    const std::string bob = "bob@example.org/telefon";

    EXPECT_EQ(service->Serve(ala, "chat", "at+state?"), Outcome::Queued);
    EXPECT_EQ(remote, ala);
    // The line is busy: Bob's commands wait, even the one the station is not
    // asked for, so that replies keep the order of the commands.
    EXPECT_EQ(service->Serve(bob, "chat", "at+itworks?"), Outcome::Queued);
    EXPECT_EQ(service->Serve(bob, "chat", "at+log1h=temp"), Outcome::Queued);
    EXPECT_EQ(remote, bob);
    EXPECT_EQ(station.asked, std::vector<std::string>{"at+state?"});
    EXPECT_TRUE(service->Busy());
    EXPECT_EQ(service->Waiting(), 2u);

    station.Answer(std::string("\x10\x20", 2));
    EXPECT_EQ(sent, (std::vector<SentMessage>{{ala, "chat", "AhAgMA=="}}));
    EXPECT_EQ(station.asked, (std::vector<std::string>{"at+state?", "itworks"}));

    station.Answer(std::string("OK\r\n"));
    EXPECT_EQ(sent, (std::vector<SentMessage>{
                        {ala, "chat", "AhAgMA=="}, {bob, "chat", "OK\r\n"}, {bob, "chat", "n/a"}}));
    EXPECT_FALSE(service->Busy());
    EXPECT_EQ(service->Waiting(), 0u);
    EXPECT_EQ(station.Pending(), 0u);
}

TEST_F(CommandServiceTest, AFailedExchangeLetsTheNextOneRun) {
    station.answerAtOnce = false;
    service->Serve("ala@example.org/a", "chat", "at+state?");
    service->Serve("bob@example.org/b", "chat", "at+state?");
    station.Answer(std::nullopt);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(station.Pending(), 1u);
    station.Answer(std::string("\x07", 1));
    EXPECT_EQ(sent, (std::vector<SentMessage>{
                        {"bob@example.org/b", "chat", Coded(std::string("\x01\x07\x07", 3))}}));
}

TEST_F(CommandServiceTest, TheQueueIsBounded) {
    station.answerAtOnce = false;
    service->Serve(kClient, "chat", "at+state?");  // under way
    for (std::size_t i = 0; i < CommandService::kQueueLimit; ++i) {
        EXPECT_EQ(service->Serve(kClient, "chat", "at+c" + std::to_string(i)), Outcome::Queued);
    }
    remote = "unchanged";
    EXPECT_EQ(service->Serve("ala@example.org/a", "chat", "at+late"), Outcome::Dropped);
    EXPECT_EQ(dropped, std::vector<std::string>{"ala@example.org/a late"});
    EXPECT_EQ(remote, "unchanged");
    EXPECT_EQ(service->Waiting(), CommandService::kQueueLimit);

    // Draining the queue serves every waiting command in order.
    station.Answer(std::nullopt);
    for (std::size_t i = 0; i < CommandService::kQueueLimit; ++i)
        station.Answer("OK" + std::to_string(i));
    ASSERT_EQ(sent.size(), CommandService::kQueueLimit);
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].body, "OK" + std::to_string(i));
    EXPECT_EQ(station.asked.back(), "c" + std::to_string(CommandService::kQueueLimit - 1));
    EXPECT_EQ(service->Serve(kClient, "chat", "at+again"), Outcome::Queued);
}

TEST_F(CommandServiceTest, ResetDropsWaitingCommandsAndTheReplyUnderWay) {
    station.answerAtOnce = false;
    service->Serve(kClient, "chat", "at+state?");
    service->Serve(kClient, "chat", "at+itworks?");
    service->Reset();
    EXPECT_EQ(service->Waiting(), 0u);
    // The exchange under way still holds the line.
    EXPECT_TRUE(service->Busy());
    EXPECT_EQ(service->Serve(kClient, "chat", "at+after"), Outcome::Queued);
    EXPECT_EQ(station.asked, std::vector<std::string>{"at+state?"});

    station.Answer(std::string("\x10\x20", 2));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(station.asked, (std::vector<std::string>{"at+state?", "after"}));
    station.Answer(std::string("OK"));
    EXPECT_EQ(sent, (std::vector<SentMessage>{{kClient, "chat", "OK"}}));
}

TEST_F(CommandServiceTest, AnAnswerAfterTheServiceIsGoneIsDropped) {
    station.answerAtOnce = false;
    service->Serve(kClient, "chat", "at+state?");
    service.reset();
    station.Answer(std::string("\x10\x20", 2));
    EXPECT_TRUE(sent.empty());
}

TEST(StatePacket, EncodesLengthPayloadAndChecksum) {
    EXPECT_EQ(remote::EncodeStatePacket(std::string("\x10\x20", 2)), "AhAgMA==");
    EXPECT_EQ(remote::EncodeStatePacket(std::string(30, '\xff')),
              Coded(std::string("\x1e") + std::string(30, '\xff') + std::string(1, '\0')));
    EXPECT_EQ(remote::EncodeStatePacket(""), std::nullopt);
    EXPECT_EQ(remote::EncodeStatePacket(std::string(31, 'a')), std::nullopt);
}

}  // namespace
