// The client's side of a state query through a server copy: the reply body
// is the Base64 text of a state packet (length byte n, n payload bytes, XOR
// checksum), checked as a packet read from the serial port is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace remote {

// The payload of a valid packet; nothing when the decoded bytes are not one
// (short, bad checksum, a length byte beyond the bytes or beyond a 32-byte
// packet, more than 32 bytes, an empty packet, text that is not Base64).
std::optional<std::string> CheckClientPacket(std::string_view body);

}  // namespace remote
