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
using station::Admission;

constexpr const char* kOwn = "tarvel@example.org/Serwer/stacja/ttyUSB0/C000";
constexpr const char* kClient = "tarvel@example.org/Klient/1700000000";

// Takes the length from the string, so a packet with a zero byte, such as a checksum of 0, is
// encoded whole.
std::string Coded(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Stands in for the log source: it notes each name and kind it is asked for and returns whatever
// `answer` holds at that moment, so a test can change the text between two commands.
class RecordingLogs : public remote::LogProvider {
  public:
    std::vector<std::pair<std::string, std::string>> asked;
    std::string answer;
    std::string Answer(const std::string& name, const std::string& kind) override {
        asked.emplace_back(name, kind);
        return answer;
    }
};

// Wires a real CommandService to a fake station and turns each callback into a record: replies
// land in `sent`, notices in their own lists. A test serves a message, lets the station answer at
// once or by hand, then compares the records.
class CommandServiceTest : public ::testing::Test {
  protected:
    // Without a provider the log commands still get a reply, "n/a"; a test that needs log text
    // calls Make again.
    void SetUp() override { Make(nullptr); }

    // Replaces the service, so it can be called in the middle of a test, but replies still under
    // way in the old one are lost. The callbacks capture the fixture and write straight into its
    // members.
    void Make(remote::LogProvider* logs) {
        CommandService::Notices notices;
        notices.remoteParty = [this](const std::string& from) { remote = from; };
        notices.refused = [this](const std::string& from, const std::string& command) {
            refused.push_back(from + " " + command);
        };
        notices.dropped = [this](const std::string& from, const std::string& command) {
            dropped.push_back(from + " " + command);
        };
        notices.relayRefused = [this](const std::string& from, const std::string& command) {
            relayRefused.push_back(from + " " + command);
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

    // Declared before the service, so it is destroyed after it; the service is given this station
    // when it is made.
    FakeStation station;
    std::unique_ptr<CommandService> service;
    std::vector<SentMessage> sent;
    std::vector<std::string> refused;
    std::vector<std::string> dropped;
    std::vector<std::string> relayRefused;
    // A start value no sender has, so a test can tell "the notice never came" from "it came with
    // an address".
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
    // The command is all that follows the first "at+", which must be in small letters. The name
    // and value stop at the first "?", and the first "=" parts them: "a=b=c" gives "a" and "b=c",
    // while "?=x" leaves both empty because the "?" comes first.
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
        // Rows without a marker end here: there is no command whose fields could be read.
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
        // What the station gives to a state query; `{}` or nullopt means that the exchange fails.
        std::optional<std::string> statePayload;
        std::optional<std::string> relayAnswer;
        // What the line must have been asked, in order: "at+state?" for a state query, the bare
        // name for a relayed command, "local" for a turn that does not use the station.
        std::vector<std::string> asked;
        // nullopt means that no message may go out at all, which is not the same as an empty one.
        std::optional<std::string> reply;
        Outcome outcome;
    };
    const std::string payload("\x10\x20", 2);
    // Only the name "state" with a "?" becomes a state query; any other command but the log ones
    // is relayed by name, without its value or "?". A relayed answer is cut at the first NUL and
    // sent only if "OK" is somewhere in what is left: "xOKx" passes, "ERR\0OK" does not. Strings
    // with a NUL are given their length, or they would end there.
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
        // The log commands take their turn without the station.
        {"log1h", "chat", "at+log1h=temp", payload, "OK", {"local"}, "n/a", Outcome::Handled},
        {"log12h", "chat", "at+log12h=press", payload, "OK", {"local"}, "n/a", Outcome::Handled},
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
    // The fixture is shared by all rows, so the records are emptied before each one; otherwise a
    // reply from an earlier row would count for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        station.asked.clear();
        sent.clear();
        remote = "unchanged";
        station.statePayload = c.statePayload;
        station.relayAnswer = c.relayAnswer;

        // The fake answers within the call here, so the outcome is Handled rather than Queued and
        // the reply can be checked right after it.
        EXPECT_EQ(service->Serve(kClient, c.type, c.body), c.outcome);
        EXPECT_EQ(station.asked, c.asked);
        if (c.reply) {
            // The reply goes back to the full address and with the message type the command came
            // with.
            EXPECT_EQ(sent, (std::vector<SentMessage>{{kClient, c.type, *c.reply}}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // A command sets the remote party whether or not it gets a reply.
        EXPECT_EQ(remote, c.outcome == Outcome::Ignored ? "unchanged" : kClient);
        // The line is asked on the sender's behalf.
        EXPECT_EQ(station.askedBy, std::vector<std::string>(station.asked.size(), kClient));
        // Emptied after the check, not with the other records above; the comparison needs one
        // entry for each command of this row alone.
        station.askedBy.clear();
    }
    // Every row comes from an allowed sender, so even the ignored messages must not be reported as
    // refused.
    EXPECT_TRUE(refused.empty());
}

// The provider gets the name and the value as the kind, with the "?" already cut off:
// "log12h=press?" asks for "press". A command without a value asks with an empty kind.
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
    // Each log command still took one turn on the line, even though its text came from the
    // provider.
    EXPECT_EQ(station.asked, std::vector<std::string>(3, "local"));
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
    // Any valid payload will do; it makes sure that a missing reply comes from the sender check
    // and not from a failed state query.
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
            // The check ignores case and resource, but the reply must use the address exactly as
            // it came in.
            EXPECT_EQ(sent[0].to, c.from);
            EXPECT_EQ(remote, c.from);
            EXPECT_TRUE(refused.empty());
        } else {
            EXPECT_EQ(outcome, Outcome::Refused);
            EXPECT_TRUE(station.asked.empty());
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(remote, "unchanged");
            // The notice carries the command text without its "at+" marker.
            EXPECT_EQ(refused, std::vector<std::string>{std::string(c.from) + " state?"});
        }
    }
}

TEST_F(CommandServiceTest, NobodyIsServedBeforeTheSendersAreSet) {
    // Made without SetSenders and without notices, so only the outcome shows the refusal. Even the
    // station's own address is turned away, for a log command as well as for a state query.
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
    // From here the fake keeps each request until Answer is called, which completes the oldest
    // one.
    station.answerAtOnce = false;
    const std::string ala = "ala@example.org/okno";
    const std::string bob = "bob@example.org/telefon";

    EXPECT_EQ(service->Serve(ala, "chat", "at+state?"), Outcome::Queued);
    // The remote party changes as soon as the line takes the command, before there is any answer.
    EXPECT_EQ(remote, ala);
    // The line takes every command in turn, even the one the station is not
    // asked for, so that replies keep the order the line gives them.
    EXPECT_EQ(service->Serve(bob, "chat", "at+itworks?"), Outcome::Queued);
    EXPECT_EQ(service->Serve(bob, "chat", "at+log1h=temp"), Outcome::Queued);
    EXPECT_EQ(remote, bob);
    EXPECT_EQ(station.asked, (std::vector<std::string>{"at+state?", "itworks", "local"}));
    EXPECT_EQ(station.askedBy, (std::vector<std::string>{ala, bob, bob}));
    EXPECT_TRUE(sent.empty());

    station.Answer(std::string("\x10\x20", 2));
    EXPECT_EQ(sent, (std::vector<SentMessage>{{ala, "chat", "AhAgMA=="}}));
    station.Answer(std::string("OK\r\n"));
    // This ends the turn of the log command. Its reply does not depend on the station's result, so
    // nullopt still gives "n/a", whereas for a state query it would give silence.
    station.Answer(std::nullopt);
    EXPECT_EQ(sent, (std::vector<SentMessage>{
                        {ala, "chat", "AhAgMA=="}, {bob, "chat", "OK\r\n"}, {bob, "chat", "n/a"}}));
    EXPECT_EQ(station.Pending(), 0u);
}

// A failed exchange must use up its own turn only: the first sender gets nothing, and the next
// answer still finds the second sender. The payload 07 goes out as 01 07 07, since the checksum of
// a single byte is that byte.
TEST_F(CommandServiceTest, AFailedExchangeSendsNothing) {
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

// What the line does not take is never answered; the journal hears of it.
TEST_F(CommandServiceTest, WorkTheLineDoesNotTakeIsNotAnswered) {
    // An empty `dropped` or `relayRefused` means that this notice must not come, so each row also
    // checks that the two ways of being turned down are not mixed up.
    struct Case {
        Admission admission;
        const char* body;
        Outcome outcome;
        const char* dropped;
        const char* relayRefused;
    };
    const Case cases[] = {
        {Admission::Dropped, "at+state?", Outcome::Dropped, "ala@example.org/a state?", ""},
        {Admission::Dropped, "at+late", Outcome::Dropped, "ala@example.org/a late", ""},
        {Admission::Dropped, "at+log1h=temp", Outcome::Dropped, "ala@example.org/a log1h=temp", ""},
        {Admission::Refused, "at+HCATON", Outcome::RelayRefused, "", "ala@example.org/a HCATON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        dropped.clear();
        relayRefused.clear();
        remote = "unchanged";
        station.admission = c.admission;
        EXPECT_EQ(service->Serve("ala@example.org/a", "chat", c.body), c.outcome);
        // The dereference looks at the first character: an empty text turns into an empty list,
        // not a list with one empty entry.
        EXPECT_EQ(dropped,
                  *c.dropped ? std::vector<std::string>{c.dropped} : std::vector<std::string>{});
        EXPECT_EQ(relayRefused, *c.relayRefused ? std::vector<std::string>{c.relayRefused}
                                                : std::vector<std::string>{});
        // The sender is allowed here, yet the remote party stays as it was: it is set only once
        // the line has taken the command.
        EXPECT_EQ(remote, "unchanged");
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(station.asked.empty());
    }
}

// Reset forgets the replies but not the turns on the line. The two old requests are still answered
// first and must be swallowed; if they were matched to the new command, "at+after" would get an
// answer meant for another.
TEST_F(CommandServiceTest, ResetDropsTheRepliesUnderWay) {
    station.answerAtOnce = false;
    service->Serve(kClient, "chat", "at+state?");
    service->Serve(kClient, "chat", "at+itworks?");
    service->Reset();
    // Third in the line, so only the third Answer below belongs to it.
    EXPECT_EQ(service->Serve(kClient, "chat", "at+after"), Outcome::Queued);
    station.Answer(std::string("\x10\x20", 2));
    station.Answer(std::string("OK"));
    EXPECT_TRUE(sent.empty());
    station.Answer(std::string("OK"));
    EXPECT_EQ(sent, (std::vector<SentMessage>{{kClient, "chat", "OK"}}));
}

TEST_F(CommandServiceTest, AnAnswerAfterTheServiceIsGoneIsDropped) {
    station.answerAtOnce = false;
    service->Serve(kClient, "chat", "at+state?");
    // Destroys the service itself, unlike Reset above, while the station still holds its request.
    // The late answer must then neither send anything nor touch the destroyed object.
    service.reset();
    station.Answer(std::string("\x10\x20", 2));
    EXPECT_TRUE(sent.empty());
}

// The limits are 1 and 30 payload bytes; outside them there is no packet at all, not a shortened
// one. With thirty bytes of 0xff the pairs cancel out in the XOR, so the checksum is 0 and the
// length byte is 0x1e.
TEST(StatePacket, EncodesLengthPayloadAndChecksum) {
    EXPECT_EQ(remote::EncodeStatePacket(std::string("\x10\x20", 2)), "AhAgMA==");
    EXPECT_EQ(remote::EncodeStatePacket(std::string(30, '\xff')),
              Coded(std::string("\x1e") + std::string(30, '\xff') + std::string(1, '\0')));
    EXPECT_EQ(remote::EncodeStatePacket(""), std::nullopt);
    EXPECT_EQ(remote::EncodeStatePacket(std::string(31, 'a')), std::nullopt);
}

}  // namespace
