// RFC 4648 Base64 (Qt's), in which station packets travel in chat bodies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string Base64Encode(const unsigned char* bytes, std::size_t length);
// Decodes up to the end, the first "=" or the first character outside the
// alphabet; never fails. The bytes come back unchanged, zero bytes included.
std::string Base64Decode(std::string_view text);
