#include "ClientPacket.h"

#include "Base64.h"
#include "Exchange.h"

namespace remote {

std::optional<std::string> CheckClientPacket(std::string_view body) {
    const std::string bytes = Base64Decode(body);
    // The serial reply buffer holds 32 bytes; a longer reply is no packet.
    if (bytes.empty() || bytes.size() > station::kReplySize) return std::nullopt;
    station::ReplyBuffer payload{};
    const int n = station::CheckStatePacket(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            static_cast<int>(bytes.size()), payload);
    if (n <= 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(payload.data()), static_cast<std::size_t>(n));
}

}  // namespace remote
