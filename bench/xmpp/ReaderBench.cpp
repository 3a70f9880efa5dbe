// Reader throughput: framing and stanza reading of a stream of 10 000 mixed
// stanzas, fed in socket-sized reads, against expat parsing the same bytes.
// Also checks that the receive buffer stays within the largest unit.
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Base64.h"
#include "Clock.h"
#include "XMPP.h"
#include "XmppSocket.h"

namespace {

// Takes the place of a connection: it reports itself connected, has nothing to receive and
// swallows what is sent, so no network time enters the measurement. The stream reaches the engine
// through Feed instead.
class NullSocket : public XmppSocket {
  public:
    void SendText(const std::string& text) override { written += text.size(); }
    bool Connected() const override { return true; }
    std::int64_t ReceiveLength() override { return 0; }
    std::string ReceiveText() override { return {}; }
    void Close() override {}
    std::size_t written = 0;
};

class FixedClock : public Clock {
  public:
    // The same instant on each call, so no round can differ from another by the time of day.
    std::int64_t now() const override { return 1'700'000'000; }
};

// largestUnit and stanzas cover only what goes through add in MakeStream. The stream's opening and
// closing tags are in bytes but in neither count.
struct Stream {
    std::string bytes;
    std::size_t largestUnit = 0;
    std::size_t stanzas = 0;
};

// What a client in the client role receives: the sign-in, a roster, then
// presences and station replies in chat messages, with the odd larger log.
Stream MakeStream(std::size_t count) {
    Stream s;
    // Keeps the text, the longest unit and the count in step. main checks the engine against both
    // figures, so a stanza appended to bytes directly would make that check fail.
    auto add = [&s](const std::string& unit) {
        s.bytes += unit;
        s.largestUnit = std::max(s.largestUnit, unit.size());
        ++s.stanzas;
    };
    s.bytes =
        "<?xml version='1.0'?><stream:stream id='b34a02e3' xml:lang='en' "
        "xmlns:stream='http://etherx.jabber.org/streams' xmlns='jabber:client' from='localhost'>";
    add("<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/></stream:features>");
    add("<iq id='auth_1' type='result' from='localhost'/>");
    std::string roster =
        "<iq type='result' id='iq_jabber:iq:roster_1'><query xmlns='jabber:iq:roster'>";
    for (int i = 0; i < 50; ++i)
        roster += "<item jid='contact" + std::to_string(i) + "@localhost' name='Contact " +
                  std::to_string(i) + "' subscription='both'><group>Stacje</group></item>";
    add(roster + "</query></iq>");
    // A fixed seed, so with the same standard library each run measures the same bytes.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    while (s.stanzas < count) {
        // Three units are already in, so the first one made here has kind 3, a message. From then
        // on each ten stanzas hold three presences, six short messages and one long one.
        const int kind = static_cast<int>(s.stanzas % 10);
        if (kind < 3) {
            add("<presence show='available' xml:lang='en' from='tarvel@localhost/Serwer/host/COM" +
                std::to_string(kind) +
                "/C000'><status>while( 1 ); ...</status><c node='Bot' ver='1.0' hash='sha-1' "
                "xmlns='http://jabber.org/protocol/caps'/><priority>30</priority></presence>");
        } else {
            // A state packet, or now and then a chart log of a few kilobytes.
            const std::size_t n = kind == 9 ? 3000 : 33;
            // Base64 turns 33 bytes into 44 characters and 3000 into 4000. With its tags the long
            // message exceeds one read of 4096 bytes, so the engine has to hold a part of it
            // between reads.
            std::vector<unsigned char> packet(n);
            for (auto& b : packet) b = static_cast<unsigned char>(byte(rng));
            add("<message xml:lang='en' to='tarvel@localhost/Klient/host/1' type='chat' "
                "from='tarvel@localhost/Serwer/host/COM3/C000'><subject/><body>" +
                Base64Encode(packet.data(), packet.size()) + "</body></message>");
        }
    }
    // Closes the root element; without it expat would report an error at the chunk marked as the
    // last.
    s.bytes += "</stream:stream>";
    return s;
}

// The chunk size for both parsers, so that they are compared on equal reads. It is also the slack
// in main's bound on the buffer.
constexpr std::size_t kRead = 4096;

struct EngineRun {
    double seconds;
    std::size_t events;
    std::size_t maxBuffered;
    std::size_t maxCapacity;
};

// Feeds the whole stream to a fresh engine. Construction, Authenticate and the callback's setup
// come before the clock starts, so the time covers feeding, the taking of events and the buffer
// samples.
EngineRun RunEngine(const std::string& bytes) {
    NullSocket socket;
    FixedClock clock;
    XMPP x(&socket, clock);
    x.user = "tarvel";
    x.server = "localhost";
    x.resource = "Klient/host/1";
    x.Authenticate();
    std::size_t events = 0;
    TPL event;
    // Each call tries every name once and so takes at most one event of each. A kind of stanza
    // added to MakeStream needs its event's name here, or the total falls short of the stanza
    // count and main returns 1.
    x.OnUnit([&] {
        for (const char* name :
             {"stream_opened", "auth_success", "presence", "message", "iq_roster_result"})
            if (x.GetEvent(name, event)) ++events;
    });
    std::size_t maxBuffered = 0;
    std::size_t maxCapacity = 0;
    const auto start = std::chrono::steady_clock::now();
    // substr cuts the last piece to what is left, so the length needs no care here.
    for (std::size_t at = 0; at < bytes.size(); at += kRead) {
        x.Feed(std::string_view(bytes).substr(at, kRead));
        // Sampled after Feed returns, so this is what the engine still holds between two reads.
        maxBuffered = std::max(maxBuffered, x.ReceiveBuffer().Buffered());
        maxCapacity = std::max(maxCapacity, x.ReceiveBuffer().Capacity());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), events, maxBuffered, maxCapacity};
}

struct ExpatCounts {
    std::size_t elements = 0;
    std::size_t text = 0;
};

// Adds to `counts` without clearing it, so the caller resets it before each round. Creating and
// freeing the parser are part of the time.
double RunExpat(const std::string& bytes, ExpatCounts& counts) {
    const auto start = std::chrono::steady_clock::now();
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // The handlers are lambdas without captures, as expat's C function pointers require, so the
    // counts reach them through this pointer.
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char*, const XML_Char**) {
            ++static_cast<ExpatCounts*>(data)->elements;
        },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int len) {
        static_cast<ExpatCounts*>(data)->text += static_cast<std::size_t>(len);
    });
    for (std::size_t at = 0; at < bytes.size(); at += kRead) {
        // The last read may be short: 10 000 bytes go in as 4096, 4096 and 1808, and only there
        // does at + n equal the size, which tells expat that the document ends.
        const std::size_t n = std::min(kRead, bytes.size() - at);
        if (XML_Parse(parser, bytes.data() + at, static_cast<int>(n), at + n == bytes.size()) ==
            XML_STATUS_ERROR) {
            std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
            break;
        }
    }
    XML_ParserFree(parser);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

}  // namespace

int main() {
    const Stream stream = MakeStream(10'000);
    const double mb = static_cast<double>(stream.bytes.size()) / 1e6;
    double bestEngine = 1e9;
    double bestExpat = 1e9;
    EngineRun engine{};
    ExpatCounts counts;
    // The two parsers take turns, so a slow spell of the machine is likely to touch both, and the
    // shortest time of each is kept as the one least disturbed.
    for (int round = 0; round < 7; ++round) {
        engine = RunEngine(stream.bytes);
        bestEngine = std::min(bestEngine, engine.seconds);
        counts = {};
        bestExpat = std::min(bestExpat, RunExpat(stream.bytes, counts));
    }
    const double engineRate = mb / bestEngine;
    const double expatRate = mb / bestExpat;
    std::printf("stream: %zu stanzas, %.2f MB, largest unit %zu bytes, reads of %zu bytes\n",
                stream.stanzas, mb, stream.largestUnit, kRead);
    std::printf("engine: %8.1f MB/s  (%zu events taken)\n", engineRate, engine.events);
    std::printf("expat:  %8.1f MB/s  (%zu elements)\n", expatRate, counts.elements);
    std::printf("ratio engine/expat: %.2f (goal >= 0.50)\n", engineRate / expatRate);
    // Between reads the buffer may hold an unfinished unit and at most one read more. With a
    // largest unit of 5000 bytes the bound would be 9096; a buffer that kept old units would pass
    // it.
    const bool flat = engine.maxBuffered <= stream.largestUnit + kRead;
    std::printf("receive buffer: at most %zu bytes held, %zu allocated (bound %zu): %s\n",
                engine.maxBuffered, engine.maxCapacity, stream.largestUnit + kRead,
                flat ? "flat" : "GROWING");
    // The exit status depends on the buffer bound and on one event taken per stanza, both from the
    // last round. The speed ratio is only printed.
    return flat && engine.events == stream.stanzas ? 0 : 1;
}
