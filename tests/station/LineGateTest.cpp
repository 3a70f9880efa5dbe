// The line's gatekeeper on the port double with fake timers: which work
// waits, which shares a state exchange, which is dropped or refused, and
// what the wire sees, as a table of interleavings; then the bounds, the
// reservation's end on cancel, fresh readings on demand and the fault
// signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Exchange.h"
#include "FakeComPort.h"
#include "FakeTimers.h"
#include "LineGate.h"
#include "StationLink.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using station::Admission;

// Drives a LineGate over a StationLink whose port and clock are doubles, then compares what the
// port was given with the events the gate's callbacks left. Rig owns the chain, and its step()
// turns one line of script into a gate call, an injected answer or a jump in time, after which
// queued exchanges start. The table in Interleavings covers order and admission; the later tests
// reuse the script words but look at counters, signals and timing directly. Time moves when a test
// advances FakeTimers, so limits in milliseconds can be hit exactly.
const Bytes kPacket{0x02, 0x10, 0x20, 0x30};

// The members are built in declaration order: the link takes the port and the timers, and the gate
// takes the link, so none of them can move above what it uses. Destruction runs the other way, so
// the gate goes while its link still exists.
struct Rig {
    Rig() {
        port.open();
        // Faults go into the same list as the answers, so a row can check that the fault is told
        // before the "none" answers it causes.
        QObject::connect(&gate, &station::LineGate::portFault,
                         [this](const std::string& text) { events.push_back("fault " + text); });
    }

    // Runs one step of a script; see the table below for the words.
    void step(const std::string& text) {
        // Verb and sender end at blanks; the rest of the line becomes arg. A missing word stays
        // empty: "state " gives an empty sender, which is how the table writes the program's own
        // queries.
        std::istringstream in(text);
        std::string verb, who, arg;
        in >> verb >> who;
        std::getline(in >> std::ws, arg);
        if (verb == "state") {
            // who is captured by value because the answer may come many steps later, when this
            // call's locals are gone. Silence and a fault both log as "none"; the separate fault
            // event tells them apart.
            const Admission a = gate.queryState(who, [this, who](const station::PollResult& r) {
                events.push_back(
                    who + ":" +
                    (r.kind == station::PollResult::Kind::Payload ? "reading" : "none"));
            });
            admitted(who, a);
        } else if (verb == "relay") {
            // A reply is logged with its line end, so "text OK" appears as "X:OK\r\n". The
            // result's count, not the size of its buffer, sets how much is copied.
            admitted(who, gate.relay(who, arg, [this, who](const station::ExchangeResult& r) {
                events.push_back(who + ":" +
                                 (r.kind == station::ExchangeResult::Kind::Reply
                                      ? std::string(r.bytes.begin(), r.bytes.begin() + r.count)
                                      : std::string("none")));
            }));
        } else if (verb == "log") {
            // Local work writes nothing to the port, so this event is the sign that its turn has
            // come.
            admitted(who, gate.local(who, [this, who] { events.push_back(who + ":log"); }));
        } else if (verb == "bracket") {
            // The callback runs when the reservation's turn comes, so HCATON is sent from inside
            // the grant. An answer to HCATON does not free the line; that takes a "release" step.
            gate.reserve([this] {
                events.push_back("granted");
                gate.bracketExchange(
                    "HCATON", station::ReplyEnd::Line, [this](const station::ExchangeResult& r) {
                        std::string line;
                        events.push_back(station::LineOf(r, line) ? "HCATON:ok" : "HCATON:none");
                    });
            });
        } else if (verb == "release") {
            gate.release();
        } else if (verb == "want") {
            // Here the second word is a number of milliseconds, not a sender. No callback is
            // passed, so a wish can show on the wire but leaves no event of its own.
            gate.wantReadingWithin(std::chrono::milliseconds(std::stoi(who)));
        } else if (verb == "packet") {
            port.inject(kPacket);
        } else if (verb == "text") {
            port.inject(who + "\r\n");
            // Moving the clock by the gap that belongs to the port's settings lets the silence
            // after the text end a relayed reply.
            timers.Advance(station::InterCharGapMs(port.settings()));
        } else if (verb == "wait") {
            timers.Advance(std::stoi(who));
        } else if (verb == "wire") {
            const auto wire = port.written();
            events.push_back("wire:" + (wire.empty() ? std::string() : wire.back()));
        } else if (verb == "fault") {
            // Set before fail(), so that a command tried in response to the fault is refused too.
            // It stays set: a test that wants the port back must put it to 0.
            port.faultCode = 5;  // the port refuses everything from now on
            port.fail(who);
        } else {
            ADD_FAILURE() << "unknown step " << text;
        }
        // Zero milliseconds runs what is already due without letting a wait expire, so the next
        // step finds the line settled.
        timers.Advance(0);  // queued exchanges start
    }

    // Accepted work leaves no mark here because its callback will report it. Work turned away gets
    // no answer later, so without these events a row could not tell it from work still waiting.
    void admitted(const std::string& who, Admission a) {
        if (a == Admission::Dropped) events.push_back(who + ":dropped");
        if (a == Admission::Refused) events.push_back(who + ":refused");
    }

    FakeComPort port;
    FakeTimers timers;
    station::StationLink link{port, timers};
    // The gate reads the same fake clock as the link, so reading ages and the relay rate move in
    // step with the waits.
    station::LineGate gate{link, [this] { return std::chrono::milliseconds(timers.NowMs()); }};
    std::vector<std::string> events;
};

// Script words: "state WHO", "relay WHO NAME", "log WHO" (work of a sender),
// "bracket" (reserve; on grant HCATON), "release", "want MS", "packet" (the
// station sends a state packet), "text T" (it sends T CR LF, then falls
// quiet), "wait MS", "wire" (the last command written, as an event), "fault
// WHY" (the device fails).
TEST(LineGate, Interleavings) {
    // Both lists are compared whole and in order, so an extra command fails a row as surely as a
    // missing one. They are separate lists; where a command's place among the answers matters, the
    // script uses "wire".
    struct Row {
        const char* what;
        std::vector<std::string> script;
        std::vector<std::string> wire;
        std::vector<std::string> events;
    };
    // The relay rate row, traced: a1 goes out at 0 ms and a2 is dropped at 999. At 1000 a1 ends as
    // A:none, b1 goes out and a3 is accepted; the dropped a2 started no new second. In the fresh
    // reading row the reading is 0, 400, then 600 ms old against a limit of 500, so the last of
    // these sends a query and the repeated wish finds it under way.
    const std::vector<Row> rows = {
        {"queries waiting when an exchange starts share it",
         {"relay X foo", "state A", "state B", "state C", "text OK", "packet"},
         {"foo", "at+state?"},
         {"X:OK\r\n", "A:reading", "B:reading", "C:reading"}},
        {"a query that comes while one is on the wire waits for the next",
         {"state A", "state B", "packet", "packet"},
         {"at+state?", "at+state?"},
         {"A:reading", "B:reading"}},
        {"one state query a sender; the program's own are not counted",
         {"relay X foo", "state A", "state A", "state ", "state ", "text OK", "packet"},
         {"foo", "at+state?"},
         {"A:dropped", "X:OK\r\n", "A:reading", ":reading", ":reading"}},
        {"one command waiting a sender, relay or log",
         {"relay X foo", "relay A a1", "relay A a2", "log A", "log B", "text OK", "text OK"},
         {"foo", "a1"},
         {"A:dropped", "A:dropped", "X:OK\r\n", "A:OK\r\n", "B:log"}},
        {"a sender's answers keep the order it asked in",
         {"relay X foo", "state A", "relay B b1", "state B", "log A", "state C", "text OK",
          "packet", "text OK", "packet"},
         {"foo", "at+state?", "b1", "at+state?"},
         {"X:OK\r\n", "A:reading", "B:OK\r\n", "B:reading", "C:reading", "A:log"}},
        {"a sender may have a command and a state query waiting",
         {"relay X foo", "relay A a1", "state A", "text OK", "text OK", "packet"},
         {"foo", "a1", "at+state?"},
         {"X:OK\r\n", "A:OK\r\n", "A:reading"}},
        {"a bracket holds the line from HCATON until it is released",
         {"state A", "bracket", "state B", "relay C c1", "packet", "text OK", "wait 5000",
          "release", "packet", "text OK"},
         {"at+state?", "HCATON", "at+state?", "c1"},
         {"A:reading", "granted", "HCATON:ok", "B:reading", "C:OK\r\n"}},
        {"work queued before the bracket goes first",
         {"relay X foo", "state A", "bracket", "text OK", "packet", "text OK", "release"},
         {"foo", "at+state?", "HCATON"},
         {"X:OK\r\n", "A:reading", "granted", "HCATON:ok"}},
        {"relayed names that may not reach the line",
         {"relay A " + std::string(65, 'x'), "relay B hcaton", "relay C HCATOFF",
          "relay D a\x01"
          "b",
          "relay E \x7f", "relay G at+state", "relay H AT+x", "relay I +x",
          "relay F " + std::string(64, 'y'), "text OK"},
         {std::string(64, 'y')},
         {"A:refused", "B:refused", "C:refused", "D:refused", "E:refused", "G:refused", "H:refused",
          "I:refused", "F:OK\r\n"}},
        {"a fresh reading is asked for only when the last is too old",
         {"want 500", "packet", "want 500", "wait 400", "want 500", "wait 200", "want 500",
          "want 500", "packet", "want 500"},
         {"at+state?", "at+state?"},
         {}},
        {"a feed's wish joins a query already waiting",
         {"relay X foo", "state A", "want 0", "text OK", "packet"},
         {"foo", "at+state?"},
         {"X:OK\r\n", "A:reading"}},
        {"a port fault is said once, whoever's exchange met it",
         {"state A", "relay B b1", "fault unplugged", "state C"},
         {"at+state?"},
         {"fault unplugged", "A:none", "B:none", "C:none"}},
        {"state queries behind a stream of commands: one command between state exchanges",
         {"relay X x0", "relay S1 s1", "relay S2 s2", "relay S3 s3", "state A", "text OK", "packet",
          "state A", "text OK", "packet", "text OK", "text OK"},
         {"x0", "at+state?", "s1", "at+state?", "s2", "s3"},
         {"X:OK\r\n", "A:reading", "S1:OK\r\n", "A:reading", "S2:OK\r\n", "S3:OK\r\n"}},
        {"a query whose sender's command waits goes after it; the others go first",
         {"relay X x0", "relay A a1", "relay B b1", "state A", "state C", "text OK", "packet",
          "text OK", "packet", "text OK"},
         {"x0", "at+state?", "a1", "at+state?", "b1"},
         {"X:OK\r\n", "C:reading", "A:OK\r\n", "A:reading", "B:OK\r\n"}},
        {"an unanswered relay holds the line its first-byte wait, then the state exchange",
         {"relay X x1", "relay Y y1", "state A", "wait 999", "wire", "wait 1", "wire", "packet"},
         {"x1", "at+state?", "y1"},
         {"wire:x1", "X:none", "wire:at+state?", "A:reading"}},
        {"a sender's relays reach the line at most one a second",
         {"relay A a1", "wait 999", "relay A a2", "relay B b1", "wait 1", "relay A a3", "text OK",
          "text OK"},
         {"a1", "b1", "a3"},
         {"A:dropped", "A:none", "B:OK\r\n", "A:OK\r\n"}},
        {"state queries and log commands are not bound by the relay rate",
         {"relay A a1", "state A", "log A", "text OK", "packet", "state A", "log A", "packet"},
         {"a1", "at+state?", "at+state?"},
         {"A:OK\r\n", "A:reading", "A:log", "A:reading", "A:log"}},
        {"silence is no fault; the next work goes on",
         {"state A", "relay B b1", "wait 500", "text OK"},
         {"at+state?", "b1"},
         {"A:none", "B:OK\r\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new rig for each row, since the relay rate, the last reading and a fault would
        // otherwise carry over.
        Rig rig;
        for (const auto& s : row.script) rig.step(s);
        EXPECT_EQ(rig.port.written(), row.wire);
        EXPECT_EQ(rig.events, row.events);
    }
}

// The line does not stand idle while answers are written: a state exchange
// waiting next is on the wire before the last one's answers go out; other
// work waits for them.
TEST(LineGate, TheNextStateExchangeStartsBeforeTheAnswersGoOut) {
    Rig rig;
    QObject::connect(&rig.link, &station::StationLink::commandWritten,
                     [&](const std::string& c) { rig.events.push_back("wrote " + c); });
    // The first packet answers A while B waits, so B's query is written before A:reading is
    // logged. The second answers B with C behind it; C is no state query, so it follows B:reading.
    for (const char* s : {"state A", "state B", "packet", "log C", "packet"}) rig.step(s);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"wrote at+state?", "wrote at+state?",
                                                    "A:reading", "B:reading", "C:log"}));
}

TEST(LineGate, CommandsWaitSixteenInAllAndStateQueriesDoNotCount) {
    Rig rig;
    // This relay goes straight to the wire and takes none of the waiting places, so the queue can
    // still be filled to its bound behind it.
    rig.step("relay X under-way");
    // A sender of its own for each command, because the limit per sender would otherwise drop them
    // before the total bound is reached. Even numbers are relays, odd ones log work.
    for (std::size_t i = 0; i < station::kCommandsWaiting; ++i) {
        const std::string n = std::to_string(i);
        rig.step(i % 2 ? "log S" + n : "relay S" + n + " c" + n);
    }
    EXPECT_EQ(rig.gate.commandsWaiting(), station::kCommandsWaiting);
    rig.step("relay late one");
    rig.step("log late2");
    rig.step("state late3");
    EXPECT_EQ(rig.events, (std::vector<std::string>{"late:dropped", "late2:dropped"}));
    EXPECT_EQ(rig.gate.stateWaiting(), 1u);
    EXPECT_EQ(rig.gate.counts().dropped, 2u);
    // The state query goes after the command under way; then the line
    // works through the commands in order: each answer lets the next relay
    // out, with the log answer between them.
    rig.step("text OK");
    rig.step("packet");
    EXPECT_EQ(rig.events.back(), "late3:reading");
    // Half as many answers as commands are enough: the answer to c0 also lets the log work of S1
    // run and c2 go out, and so on down the queue.
    for (std::size_t i = 0; i < station::kCommandsWaiting / 2; ++i) rig.step("text OK");
    EXPECT_EQ(rig.gate.commandsWaiting(), 0u);
    EXPECT_TRUE(rig.gate.idle());
    const auto wire = rig.port.written();
    // The first relay, the state query and the eight queued relays make ten. ASSERT ends the test
    // on a mismatch, since the lines below index into the list.
    ASSERT_EQ(wire.size(), 2 + station::kCommandsWaiting / 2);
    EXPECT_EQ(wire[1], "at+state?");
    EXPECT_EQ(wire[2], "c0");
    EXPECT_EQ(wire.back(), "c14");
    // A place that came free takes the next command.
    rig.step("relay late again");
    EXPECT_EQ(rig.port.written().back(), "again");
}

TEST(LineGate, ManyClientsShareOneExchangeAtATime) {
    Rig rig;
    // 500 clients each asking once a second, spread over the second; the
    // station answers 30 ms after each command.
    std::optional<std::int64_t> wroteAt;
    QObject::connect(&rig.link, &station::StationLink::commandWritten,
                     [&](const std::string&) { wroteAt = rig.timers.NowMs(); });
    int answered = 0;
    std::int64_t longest = 0;
    for (int ms = 0; ms < 2000; ++ms) {
        if (wroteAt && ms - *wroteAt >= 30) {
            // Cleared before the packet goes in, so that a command written while the packet is
            // handled can set it again without being wiped.
            wroteAt.reset();
            rig.port.inject(kPacket);
        }
        for (int c = 0; c < 500; ++c) {
            // Client 7 asks at 14 ms and at 1014 ms. Together that is one query on each even
            // millisecond, 1000 over the two seconds.
            if ((c * 2) % 1000 != ms % 1000) continue;
            rig.gate.queryState("c" + std::to_string(c),
                                [&, asked = ms](const station::PollResult&) {
                                    ++answered;
                                    longest = std::max(longest, rig.timers.NowMs() - asked);
                                });
        }
        rig.timers.Advance(1);
    }
    EXPECT_EQ(rig.gate.counts().dropped, 0u);
    EXPECT_LE(rig.gate.counts().stateExchanges, 2000u / 30 + 1);
    // Queries still open when the loop ends are not answered. At one every 2 ms, an exchange on
    // the wire and the next one waiting hold about 31, so 35 leaves a little room.
    EXPECT_GE(answered, 1000 - 35);
    EXPECT_EQ(rig.gate.counts().stateAnswers, static_cast<std::uint64_t>(answered));
    // At most the rest of the exchange on the wire, then its own.
    EXPECT_LE(longest, 2 * 31 + 2);
}

// At the cancel A is on the wire and the rest waits. A, B and D are told "none" in the order they
// asked, while the log work and the grant are discarded without running.
TEST(LineGate, CancelAnswersEveryoneAndEndsTheReservation) {
    Rig rig;
    rig.step("state A");
    rig.step("bracket");
    rig.step("relay B b1");
    rig.step("log C");
    rig.step("state D");
    rig.gate.cancel();
    EXPECT_EQ(rig.events, (std::vector<std::string>{"A:none", "B:none", "D:none"}));
    EXPECT_TRUE(rig.gate.idle());
    EXPECT_FALSE(rig.gate.reserved());
    // An answer to the cancelled exchange is nobody's.
    rig.step("packet");
    EXPECT_EQ(rig.events.size(), 3u);
    // The line works again; a fault after reopening is said again.
    rig.step("state E");
    rig.step("fault gone");
    EXPECT_EQ(rig.events.back(), "E:none");
    EXPECT_EQ(rig.events[3], "fault gone");
    rig.gate.cancel();
    // The reset must come before the next query, which the port would refuse otherwise. The cancel
    // found nothing waiting and added no event, so the second fault lands at index 5.
    rig.port.faultCode = 0;  // reopened
    rig.step("state F");
    rig.step("fault again");
    EXPECT_EQ(rig.events[5], "fault again");
}

// A wish has no callback and A has one, yet stateRead is emitted for both exchanges, and for
// silence as well as for an answer.
TEST(LineGate, EveryStateExchangeIsHeardByTheReadingsKeepers) {
    Rig rig;
    std::vector<station::PollResult::Kind> heard;
    QObject::connect(&rig.gate, &station::LineGate::stateRead,
                     [&](const station::PollResult& r) { heard.push_back(r.kind); });
    rig.step("want 1000");
    rig.step("packet");
    rig.step("state A");
    rig.step("wait 500");
    EXPECT_EQ(heard, (std::vector<station::PollResult::Kind>{station::PollResult::Kind::Payload,
                                                             station::PollResult::Kind::NoAnswer}));
}

TEST(GateSource, ThePollIsOneMoreSharedQuery) {
    Rig rig;
    station::GateSource source(rig.gate);
    rig.step("relay X foo");
    std::vector<std::string> got;
    source.query("at+state?", [&](const station::PollResult& r) {
        got.push_back(r.kind == station::PollResult::Kind::Payload ? "reading" : "none");
    });
    // Busy covers the time in the queue too: foo still holds the line, and at+state? has not been
    // written yet.
    EXPECT_TRUE(source.busy());
    rig.step("state A");
    rig.step("text OK");
    rig.step("packet");
    EXPECT_FALSE(source.busy());
    EXPECT_EQ(got, std::vector<std::string>{"reading"});
    EXPECT_EQ(rig.port.written(), (std::vector<std::string>{"foo", "at+state?"}));
}

}  // namespace
