// MD5 message digest (RFC 1321, Qt's) in lower-case hexadecimal, used to make
// the control names of pages and group boxes unique.
#pragma once

#include <string>

// The 32 hexadecimal digits of the MD5 digest of the bytes of `text`.
std::string Md5Hex(const std::string& text);
