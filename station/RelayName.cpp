#include "RelayName.h"

namespace station {

namespace {

// `name` starts with `prefix` (upper case letters and other bytes), in any
// letter case.
bool StartsWithAnyCase(std::string_view name, std::string_view prefix) {
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool LetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

RelayNameFault CheckRelayName(std::string_view name) {
    if (name.size() > kMaxRelayName) return RelayNameFault::TooLong;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return RelayNameFault::ControlByte;
    }
    // "at+" alone leaves an empty name: nothing is written.
    if (name.empty()) return RelayNameFault::None;
    if (!LetterOrDigit(name.front())) return RelayNameFault::FirstByte;
    if (StartsWithAnyCase(name, "HCAT")) return RelayNameFault::RadioCommand;
    if (StartsWithAnyCase(name, "AT+")) return RelayNameFault::Prefixed;
    return RelayNameFault::None;
}

}  // namespace station
