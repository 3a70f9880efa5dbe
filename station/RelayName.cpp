#include "RelayName.h"

namespace station {

RelayNameFault CheckRelayName(std::string_view name) {
    if (name.size() > kMaxRelayName) return RelayNameFault::TooLong;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return RelayNameFault::ControlByte;
    }
    static constexpr std::string_view kRadio = "HCAT";
    if (name.size() >= kRadio.size()) {
        bool radio = true;
        for (std::size_t i = 0; i < kRadio.size(); ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            radio = radio && c == kRadio[i];
        }
        if (radio) return RelayNameFault::RadioCommand;
    }
    return RelayNameFault::None;
}

}  // namespace station
