// Which text commands may be relayed to the station for a remote client.
// The name goes onto the serial line as it is, so it is kept short, free
// of control bytes (a CR LF would end an AT command of the radio module),
// and never one of the radio module's own bracket commands ("HCATON",
// "HCATOFF"), which would take the radio link out of service for everyone.
// It starts with a letter or digit, so a blank cannot slip a radio command
// past the check (" HCATON"), and it carries no second "at+": written
// before the next poll's "at+state?" it would run into it and lose it.
#pragma once

#include <cstddef>
#include <string_view>

namespace station {

// Longest name relayed, in bytes.
inline constexpr std::size_t kMaxRelayName = 64;
// Longest relayed answer kept; it still ends at the quiet gap.
inline constexpr int kMaxRelayAnswer = 256;

enum class RelayNameFault {
    None,
    TooLong,       // more than kMaxRelayName bytes
    ControlByte,   // a byte below 0x20, or 0x7F
    RadioCommand,  // starts with "HCAT", in any letter case
    FirstByte,     // starts with a byte other than an ASCII letter or digit
    Prefixed,      // starts with "at+" again, in any letter case
};

RelayNameFault CheckRelayName(std::string_view name);

}  // namespace station
