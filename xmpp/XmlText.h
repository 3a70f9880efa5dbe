// Small XML text helpers of the engine: escaping for output, entity
// decoding, and the element and attribute searches the reader uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "XmppRecords.h"

// Replaces & < > " ' by their predefined entity references.
std::string XmlEscape(std::string_view text);
// Decodes the five predefined entities and numeric character references;
// anything else is kept as it stands.
std::string XmlUnescape(std::string_view text);

// Finds the first element of that name in holder.text and fills holder.content
// and holder.attrs. Returns the position just past the element, or -1 when no
// complete element is there.
long FindElement(ElementHolder& holder, const std::string& name);
// The same, searching holder.text from position from on.
long FindElementFrom(ElementHolder& holder, const std::string& name, std::size_t from);
// The decoded value of the attribute of exactly that name in holder.attrs
// (quoted either way), or empty text.
// The decoded text inside the first child element of that name in content,
// or empty text when there is none.
std::string ChildText(const std::string& content, const std::string& name);
// Position of the '>' closing a start tag whose attributes begin at from,
// skipping quoted values; npos when it has not arrived.
std::size_t StartTagEnd(const std::string& text, std::size_t from);
std::string GetAttribute(const ElementHolder& holder, const std::string& name);
std::string GetAttribute(std::string_view attrs, std::string_view name);
