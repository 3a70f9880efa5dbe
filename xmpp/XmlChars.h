// Character classes of XML text shared by the framer, the reader and the
// sign-in steps.
#pragma once

// The XML white space: blank, tab, line feed, carriage return.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
