// RFC 4648 Base64 coding of byte packets.
#include "Base64.h"

#include <array>

namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of each character, -1 outside the alphabet.
std::array<signed char, 256> MakeValues() {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return values;
}

const std::array<signed char, 256> kValues = MakeValues();

}  // namespace

std::string Base64Encode(const unsigned char* bytes, std::size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = length - i;
    if (rest > 0) {
        unsigned n = bytes[i] << 16;
        if (rest == 2) n |= bytes[i + 1] << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned n = 0;
    int taken = 0;
    for (char c : text) {
        const int v = kValues[static_cast<unsigned char>(c)];
        if (v < 0) break;  // "=" is outside the alphabet too
        n = (n << 6) | static_cast<unsigned>(v);
        if (++taken == 4) {
            out += static_cast<char>((n >> 16) & 0xFF);
            out += static_cast<char>((n >> 8) & 0xFF);
            out += static_cast<char>(n & 0xFF);
            n = 0;
            taken = 0;
        }
    }
    if (taken == 2) {
        out += static_cast<char>((n >> 4) & 0xFF);
    } else if (taken == 3) {
        out += static_cast<char>((n >> 10) & 0xFF);
        out += static_cast<char>((n >> 2) & 0xFF);
    }
    return out;
}
