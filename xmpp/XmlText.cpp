// Escaping, entity decoding and the plain-text element and attribute
// searches of the stream reader.
#include "XmlText.h"

#include <cstdint>

#include "XmlChars.h"

namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes "#NNN" or "#xHH" (the text between & and ;); false when malformed.
bool DecodeCharRef(std::string_view ref, std::string& out) {
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t cp = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    AppendUtf8(out, cp);
    return true;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string XmlUnescape(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const std::size_t semi = text.find(';', amp + 1);
        if (semi == std::string_view::npos || semi - amp > 12) {
            out += '&';
            i = amp + 1;
            continue;
        }
        const std::string_view ref = text.substr(amp + 1, semi - amp - 1);
        if (ref == "amp")
            out += '&';
        else if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (!DecodeCharRef(ref, out)) {
            out += '&';
            i = amp + 1;
            continue;
        }
        i = semi + 1;
    }
    return out;
}

// Position of the '>' that closes the start tag whose attributes begin at
// from, skipping quoted values; npos when it has not arrived.
std::size_t StartTagEnd(const std::string& text, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string::npos;
}

long FindElementFrom(ElementHolder& holder, const std::string& name, std::size_t from) {
    holder.content.clear();
    holder.attrs.clear();
    const std::string& text = holder.text;
    std::size_t after;  // first position after the element's name
    bool withAttrs = false;
    // One pass from `from`: the first "<name" whose name ends there, plain
    // ("<name>") or with attributes ("<name " or "<name/"). Looking for the
    // plain form over the whole rest first would make a walk over many
    // elements quadratic.
    const std::string open = "<" + name;
    std::size_t at = text.find(open, from);
    for (;; at = text.find(open, at + 1)) {
        if (at == std::string::npos) return -1;
        const std::size_t next = at + open.size();
        if (next >= text.size()) return -1;
        if (text[next] == '>') {
            after = next + 1;
            break;
        }
        if (IsBlank(text[next]) || text[next] == '/') {
            after = next;
            withAttrs = true;
            break;
        }
    }
    if (withAttrs) {
        const std::size_t gt = StartTagEnd(text, after);
        if (gt == std::string::npos) return -1;
        holder.attrs = text.substr(after, gt - after);
        if (gt > after && text[gt - 1] == '/') {
            // Self-closing: the element ends with its start tag.
            holder.content = text.substr(after, gt - 1 - after);
            return static_cast<long>(gt + 1);
        }
    }
    const std::string endTag = "</" + name + ">";
    const std::size_t end = text.find(endTag, after);
    if (end == std::string::npos) return -1;
    holder.content = text.substr(after, end - after);
    return static_cast<long>(end + endTag.size());
}

long FindElement(ElementHolder& holder, const std::string& name) {
    return FindElementFrom(holder, name, 0);
}

std::string ChildText(const std::string& content, const std::string& name) {
    ElementHolder holder{content, {}, {}};
    if (FindElement(holder, name) < 0) return {};
    if (holder.attrs.empty()) return XmlUnescape(holder.content);
    if (holder.attrs.back() == '/') return {};
    return XmlUnescape(std::string_view(holder.content).substr(holder.attrs.size() + 1));
}

std::string GetAttribute(std::string_view attrs, std::string_view name) {
    // Walks the attribute list pair by pair, so a name inside another value or
    // a longer name ending in the same letters never matches.
    std::size_t i = 0;
    const std::size_t n = attrs.size();
    while (i < n) {
        while (i < n && IsBlank(attrs[i])) ++i;
        if (i >= n || attrs[i] == '>' || attrs[i] == '/') {
            ++i;
            continue;
        }
        const std::size_t nameStart = i;
        while (i < n && !IsBlank(attrs[i]) && attrs[i] != '=' && attrs[i] != '>' &&
               attrs[i] != '/' && attrs[i] != '\'' && attrs[i] != '"')
            ++i;
        const std::string_view attrName = attrs.substr(nameStart, i - nameStart);
        std::size_t j = i;
        while (j < n && IsBlank(attrs[j])) ++j;
        if (j >= n || attrs[j] != '=') {
            if (i == nameStart) ++i;  // a stray quote: step over it
            continue;
        }
        ++j;
        while (j < n && IsBlank(attrs[j])) ++j;
        if (j >= n || (attrs[j] != '\'' && attrs[j] != '"')) {
            i = j;
            continue;
        }
        const char quote = attrs[j];
        const std::size_t valueStart = j + 1;
        std::size_t valueEnd = attrs.find(quote, valueStart);
        if (valueEnd == std::string_view::npos) valueEnd = n;
        if (attrName == name) return XmlUnescape(attrs.substr(valueStart, valueEnd - valueStart));
        i = valueEnd + 1;
    }
    return {};
}

std::string GetAttribute(const ElementHolder& holder, const std::string& name) {
    return GetAttribute(holder.attrs, name);
}
