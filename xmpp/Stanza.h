// One unit of the XMPP stream read once into a typed stanza: the kind and
// name of its top element, the attribute text of its start tag and its
// content. The engine dispatches on it, the chat request takes its replies
// from it and the sign-in steps read their answers from it; nested elements
// are searched in its content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Stanza {
    enum class Kind {
        None,          // no element: blank text, or a start tag not yet whole
        StreamHeader,  // the stream's start tag (never closed within the unit)
        StreamEnd,     // an end tag at the top: the stream closes
        StreamError,   // <stream:error>
        Message,
        Presence,
        Iq,
        Other,  // features, the SASL and STARTTLS answers and anything else
    };

    Kind kind = Kind::None;
    std::string name;       // as written, with its prefix ("stream:features")
    std::string localName;  // without it ("features")
    std::string attrs;      // the start tag's attribute text
    // From just after the name to the top element's end tag (or its "/>"):
    // the attribute text and the ">" of the start tag come first, as the
    // reader's element search gives them.
    std::string content;
    // Between the start tag and the end tag; empty for a self-closing one.
    std::string inner;

    // The decoded value of an attribute of the start tag, or empty text.
    std::string Attribute(std::string_view attribute) const;
};

// Reads the top element of one unit, skipping declarations and comments
// before it.
Stanza ParseStanza(const std::string& unit);

// The local name of the element whose "<" is at `at`, empty when there is
// none there.
std::string LocalNameAt(const std::string& text, std::size_t at);
