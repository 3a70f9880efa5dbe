// Reading a unit's top element once.
#include "Stanza.h"

#include "XmlChars.h"
#include "XmlText.h"

namespace {

std::size_t NameEnd(const std::string& text, std::size_t from) {
    while (from < text.size() && !IsBlank(text[from]) && text[from] != '/' && text[from] != '>')
        ++from;
    return from;
}

std::string Local(const std::string& name) {
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool IsStreamName(const std::string& name) {
    return name == "stream" || (name.size() > 7 && name.ends_with(":stream"));
}

bool IsStreamErrorName(const std::string& name) {
    return name.size() > 6 && name.ends_with(":error");
}

}  // namespace

std::string Stanza::Attribute(std::string_view attribute) const {
    return GetAttribute(attrs, attribute);
}

std::string LocalNameAt(const std::string& text, std::size_t at) {
    if (at >= text.size() || text[at] != '<' || text.compare(at, 2, "</") == 0) return {};
    return Local(text.substr(at + 1, NameEnd(text, at + 1) - at - 1));
}

Stanza ParseStanza(const std::string& text) {
    Stanza s;
    std::size_t p = 0;
    for (;;) {
        while (p < text.size() && IsBlank(text[p])) ++p;
        if (text.compare(p, 2, "<?") == 0) {
            const std::size_t e = text.find("?>", p + 2);
            if (e == std::string::npos) return s;
            p = e + 2;
        } else if (text.compare(p, 4, "<!--") == 0) {
            const std::size_t e = text.find("-->", p + 4);
            if (e == std::string::npos) return s;
            p = e + 3;
        } else {
            break;
        }
    }
    if (p >= text.size() || text[p] != '<') return s;
    if (text.compare(p, 2, "</") == 0) {
        s.kind = Stanza::Kind::StreamEnd;
        return s;
    }
    const std::size_t nameEnd = NameEnd(text, p + 1);
    s.name = text.substr(p + 1, nameEnd - p - 1);
    s.localName = Local(s.name);
    const std::size_t gt = StartTagEnd(text, nameEnd);
    if (gt == std::string::npos) {
        s.name.clear();
        s.localName.clear();
        return s;
    }
    s.attrs = text.substr(nameEnd, gt - nameEnd);
    bool unclosed = false;
    if (gt > nameEnd && text[gt - 1] == '/') {
        s.content = text.substr(nameEnd, gt - 1 - nameEnd);
    } else {
        const std::size_t endTag = text.rfind("</");
        if (endTag == std::string::npos || endTag < gt) {
            s.content = text.substr(nameEnd);
            unclosed = true;
        } else {
            s.content = text.substr(nameEnd, endTag - nameEnd);
            s.inner = text.substr(gt + 1, endTag - gt - 1);
        }
    }
    if (IsStreamName(s.name))
        // Only the opening of a stream stands unclosed in a unit of its own.
        s.kind = unclosed ? Stanza::Kind::StreamHeader : Stanza::Kind::Other;
    else if (IsStreamErrorName(s.name))
        s.kind = Stanza::Kind::StreamError;
    else if (s.name == "iq")
        s.kind = Stanza::Kind::Iq;
    else if (s.name == "presence")
        s.kind = Stanza::Kind::Presence;
    else if (s.name == "message")
        s.kind = Stanza::Kind::Message;
    else
        s.kind = Stanza::Kind::Other;
    return s;
}
