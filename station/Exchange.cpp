// The serial way of a station exchange. The reply buffer lives on the stack
// of the exchange: nothing is allocated per exchange.
#include "Exchange.h"

#include <algorithm>
#include <cstring>

namespace station {

namespace {

constexpr int kFirstByteWaitMs = 500;

// True once `reply` holds everything the reply announces.
bool Complete(const std::uint8_t* reply, int count, ReplyEnd end) {
    if (count <= 0) return false;
    if (end == ReplyEnd::Packet) return count >= reply[0] + 2;
    return std::memchr(reply, '\n', static_cast<std::size_t>(count)) != nullptr;
}

}  // namespace

std::uint8_t XorChecksum(const std::uint8_t* bytes, int count) {
    std::uint8_t sum = 0;
    for (int i = 0; i < count; ++i) sum ^= bytes[i];
    return sum;
}

int CheckStatePacket(const std::uint8_t* reply, int count, ReplyBuffer& payload) {
    if (count < 1) return 0;
    const int n = reply[0];
    if (count < n + 2 || n + 2 > kReplySize) return 0;
    if (XorChecksum(reply + 1, n) != reply[1 + n]) return 0;
    std::copy(reply + 1, reply + 1 + n, payload.begin());
    return n;
}

int InterCharGapMs(const SerialSettings& settings) {
    const int bps = std::max(1, settings.bitsPerSecond());
    // Ten bits a character (start, eight data, stop); round up.
    const int fourChars = (4 * 10 * 1000 + bps - 1) / bps;
    return std::max(20, fourChars);
}

bool SendAndReceive(ComPort& port, Host& host, const std::uint8_t* command, int length,
                    ReplyBuffer& reply, int& count, ReplyEnd end) {
    count = 0;
    port.clearBuffer(true, true);
    if (port.write(command, length) != length) {
        host.stopPolling();
        host.dialogs().warning("Błąd portu szeregowego",
                               "Wysyłanie danych zakończone niepowodzeniem!");
        return false;
    }
    if (!port.waitForRxChar(kFirstByteWaitMs)) return false;
    if (port.inputCount() <= 0) return false;

    // A real line delivers the reply byte by byte: go on reading until it is
    // complete, the line falls quiet or the buffer is full.
    const int gapMs = InterCharGapMs(port.settings());
    while (true) {
        const int waiting = std::min(port.inputCount(), kReplySize - count);
        if (waiting > 0) {
            const int got = port.read(reply.data() + count, waiting);
            if (got <= 0) break;  // a port that offers bytes it cannot deliver
            count += got;
        }
        if (count >= kReplySize || Complete(reply.data(), count, end)) break;
        if (!port.waitForRxChar(gapMs)) break;
    }
    return count > 0;
}

bool SendLineCommand(ComPort& port, Host& host, std::string_view text, ReplyBuffer& answer) {
    int count = 0;
    if (!SendAndReceive(port, host, reinterpret_cast<const std::uint8_t*>(text.data()),
                        static_cast<int>(text.size()), answer, count, ReplyEnd::Line))
        return false;
    auto* lf = static_cast<std::uint8_t*>(
        std::memchr(answer.data(), '\n', static_cast<std::size_t>(count)));
    if (lf == nullptr) return false;
    *lf = 0;
    return true;
}

int QueryStation(ComPort& port, Host& host, std::string_view command, ReplyBuffer& payload) {
    if (host.serialMode()) {
        ReplyBuffer reply;
        int count = 0;
        if (!SendAndReceive(port, host, reinterpret_cast<const std::uint8_t*>(command.data()),
                            static_cast<int>(command.size()), reply, count, ReplyEnd::Packet))
            return 0;
        return CheckStatePacket(reply.data(), count, payload);
    }
    // The client role asks its server copy through the XMPP engine; that
    // way is not in this build, so the client role gets no reply.
    return 0;
}

}  // namespace station
