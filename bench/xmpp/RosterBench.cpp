// Time to read one roster result as large as a unit may be (1 MiB), fed in
// socket-sized reads, next to smaller rosters: the reader must stay linear in
// the unit's size, so the time per byte may not grow with the roster.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "Clock.h"
#include "StreamFramer.h"
#include "XMPP.h"
#include "XmppSocket.h"

namespace {

class NullSocket : public XmppSocket {
  public:
    void SendText(const std::string&) override {}
    bool Connected() const override { return true; }
    std::int64_t ReceiveLength() override { return 0; }
    std::string ReceiveText() override { return {}; }
    void Close() override {}
};

class FixedClock : public Clock {
  public:
    std::int64_t now() const override { return 1'700'000'000; }
};

struct Roster {
    std::string unit;
    std::size_t items = 0;
};

// A roster result of at most `size` bytes, plain and self-closing items mixed.
Roster MakeRoster(std::size_t size) {
    const std::string head =
        "<iq type='result' id='iq_jabber:iq:roster_1' from='localhost'>"
        "<query ver='2' xmlns='jabber:iq:roster'>";
    const std::string tail = "</query></iq>";
    Roster r;
    std::string items;
    for (;; ++r.items) {
        const std::string i = std::to_string(r.items);
        const std::string item = r.items % 2
                                     ? "<item jid='contact" + i + "@localhost' name='Kontakt " + i +
                                           "' subscription='both'/>"
                                     : "<item jid='contact" + i + "@localhost' name='Kontakt " + i +
                                           "' subscription='both'><group>Stacje</group></item>";
        if (head.size() + items.size() + item.size() + tail.size() > size) break;
        items += item;
    }
    r.unit = head + items + tail;
    return r;
}

constexpr std::size_t kRead = 4096;

// Best of a few rounds, in seconds; false when the roster did not come whole.
bool Run(const Roster& roster, double& best) {
    best = 1e9;
    for (int round = 0; round < 5; ++round) {
        NullSocket socket;
        FixedClock clock;
        XMPP x(&socket, clock);
        x.user = "tarvel";
        x.server = "localhost";
        x.Feed("<stream:stream from='localhost'>");
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < roster.unit.size(); at += kRead)
            x.Feed(std::string_view(roster.unit).substr(at, kRead));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        if (x.roster.size() != roster.items) return false;
    }
    return true;
}

}  // namespace

int main() {
    constexpr double kGoalSeconds = 0.1;  // a 1 MiB roster within a tenth of a second
    constexpr double kGoalGrowth = 2.0;   // per byte, 1 MiB at most twice 64 KiB
    double perByteSmall = 0;
    double perByteLarge = 0;
    double largest = 0;
    bool whole = true;
    for (const std::size_t size :
         {std::size_t{64} << 10, std::size_t{256} << 10, StreamFramer::kMaxUnit}) {
        const Roster roster = MakeRoster(size);
        double seconds = 0;
        whole = Run(roster, seconds) && whole;
        const double perByte = seconds / static_cast<double>(roster.unit.size());
        if (size == (std::size_t{64} << 10)) perByteSmall = perByte;
        perByteLarge = perByte;
        largest = seconds;
        std::printf("roster of %7zu bytes, %6zu items: %8.2f ms, %6.2f ns/byte\n",
                    roster.unit.size(), roster.items, seconds * 1e3, perByte * 1e9);
    }
    const double growth = perByteLarge / perByteSmall;
    std::printf(
        "1 MiB roster: %.2f ms (goal <= %.0f ms); time per byte grows x%.2f (goal <= x%.1f)\n",
        largest * 1e3, kGoalSeconds * 1e3, growth, kGoalGrowth);
    const bool ok = whole && largest <= kGoalSeconds && growth <= kGoalGrowth;
    if (!whole) std::printf("a roster did not come whole\n");
    return ok ? 0 : 1;
}
