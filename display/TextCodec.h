// Character sets of text read from files: UTF-8 as it is, anything else
// taken as Windows-1250, the code page of older copies of the station's
// files.
#pragma once

#include <string>

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(const std::string& text);
// Converts Windows-1250 bytes to UTF-8; the five bytes the code page
// leaves undefined become U+FFFD.
std::string Cp1250ToUtf8(const std::string& text);
// `text` unchanged when it is valid UTF-8, else converted from Windows-1250.
std::string TextToUtf8(const std::string& text);
