// The engine's input: feeding received bytes through the framer, and reading
// each complete unit into the current-stanza fields and named events.
#include "XMPP.h"
#include "XmlText.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The top-level element of one unit.
struct Top {
    std::string name;
    std::string attrs;    // attribute text of the start tag
    std::string content;  // after the name up to the end tag (or the "/>")
    bool endTag = false;
    bool unclosed = false;  // a start tag without its end: only the stream opening
    bool found = false;
};

Top ReadTop(const std::string& text) {
    Top top;
    std::size_t p = 0;
    for (;;) {
        while (p < text.size() && IsBlank(text[p])) ++p;
        if (text.compare(p, 2, "<?") == 0) {
            const std::size_t e = text.find("?>", p + 2);
            if (e == std::string::npos) return top;
            p = e + 2;
        } else if (text.compare(p, 4, "<!--") == 0) {
            const std::size_t e = text.find("-->", p + 4);
            if (e == std::string::npos) return top;
            p = e + 3;
        } else {
            break;
        }
    }
    if (p >= text.size() || text[p] != '<') return top;
    if (p + 1 < text.size() && text[p + 1] == '/') {
        top.endTag = true;
        top.found = true;
        return top;
    }
    std::size_t nameEnd = p + 1;
    while (nameEnd < text.size() && !IsBlank(text[nameEnd]) && text[nameEnd] != '/' &&
           text[nameEnd] != '>')
        ++nameEnd;
    top.name = text.substr(p + 1, nameEnd - p - 1);
    const std::size_t gt = StartTagEnd(text, nameEnd);
    if (gt == std::string::npos) return top;
    top.attrs = text.substr(nameEnd, gt - nameEnd);
    if (gt > nameEnd && text[gt - 1] == '/') {
        top.content = text.substr(nameEnd, gt - 1 - nameEnd);
    } else {
        const std::size_t endTag = text.rfind("</");
        if (endTag == std::string::npos || endTag < gt) {
            top.content = text.substr(nameEnd);
            top.unclosed = true;
        } else {
            top.content = text.substr(nameEnd, endTag - nameEnd);
        }
    }
    top.found = true;
    return top;
}

bool IsStreamHeader(const std::string& name) {
    return name == "stream" || (name.size() > 7 && name.ends_with(":stream"));
}

bool IsStreamError(const std::string& name) {
    return name.size() > 6 && name.ends_with(":error");
}

}  // namespace

void XMPP::ReadSocket() {
    if (socket_) Feed(socket_->ReceiveText());
}

void XMPP::Feed(std::string_view bytes) {
    framer_.Append(bytes);
    HandleUnits();
}

void XMPP::HandleUnits() {
    std::string unit;
    for (;;) {
        const StreamFramer::Result r = framer_.Next(unit);
        if (r == StreamFramer::Result::NeedMore) return;
        if (r == StreamFramer::Result::Error) {
            FailStream();
            return;
        }
        HandleUnit(unit);
    }
}

void XMPP::HandleUnit(const std::string& unit) {
    ProcessIncoming(unit);
    if (onUnit_) onUnit_();
}

void XMPP::FailStream() {
    // Text that cannot be XML or a unit past the limit: nothing sensible can
    // follow on this connection.
    framer_.Reset();
    PostEvent("stream_error");
    CloseStream();
    if (socket_) socket_->Close();
    if (onUnit_) onUnit_();
}

void XMPP::ProcessIncoming(const std::string& text) {
    incoming.text = text;
    const Top top = ReadTop(text);
    incoming.attrs = top.attrs;
    incoming.content = top.content;
    if (!top.found || top.endTag) return;
    if (IsStreamHeader(top.name)) {
        if (top.unclosed) ReadStreamHeader(text);
    } else if (IsStreamError(top.name)) {
        current.content = top.content;
        streamOpen = false;
        PostEvent("stream_error");
    } else if (top.name == "iq") {
        ReadIq(top.attrs, top.content);
    } else if (top.name == "presence") {
        ReadPresence(top.attrs, top.content);
    } else if (top.name == "message") {
        ReadMessage(top.attrs, top.content);
    }
}

void XMPP::ReadStreamHeader(const std::string& text) {
    const std::size_t at = text.find("<stream");
    const std::string rest = at == std::string::npos ? text : text.substr(at + 7);
    const std::size_t gt = StartTagEnd(rest, 0);
    const std::string_view attrs =
        std::string_view(rest).substr(0, gt == std::string::npos ? rest.size() : gt);
    current.from = GetAttribute(attrs, "from");
    current.id = GetAttribute(attrs, "id");
    current.type = GetAttribute(attrs, "type");
    current.xmlns = GetAttribute(attrs, "xmlns");
    current.content = rest;
    streamDomain_ = current.from;
    streamVersion_ = GetAttribute(attrs, "version");
    streamOpen = true;
    PostEvent("stream_opened");
}

bool XMPP::FromServer(const std::string& from) const {
    // The configured host name, or the domain the server named in its header.
    for (const std::string* domain : {&server, &streamDomain_}) {
        if (domain->empty()) continue;
        const std::string bare = user + "@" + *domain;
        if (from == *domain || from == bare || from == bare + "/" + resource) return true;
    }
    return from.empty();
}

void XMPP::ReadIq(const std::string& attrs, const std::string& content) {
    current.from = GetAttribute(attrs, "from");
    current.type = GetAttribute(attrs, "type");
    current.id = GetAttribute(attrs, "id");
    current.xmlns = GetAttribute(attrs, "xmlns");
    current.content = content;
    PostEvent("iq");

    // Only the server's answer to the sign-in just sent counts; anyone else
    // could write an iq with an "auth" id.
    if (!authId_.empty() && current.id == authId_ && FromServer(current.from)) {
        if (current.type == "result") {
            CompleteSignIn();
        } else if (current.type == "error") {
            authId_.clear();
            authenticated = false;
            PostEvent("auth_fail");
        }
    }

    ElementHolder query{content, {}, {}};
    if (FindElement(query, "query") < 0) return;
    RemovePendingQuery(current.id, current.from);
    current.queryNs = GetAttribute(query, "xmlns");
    current.queryContent = query.content;
    if (current.type == "get") {
        AnswerQuery(current.id, current.from, current.queryNs);
        PostEvent("iq_query_get");
    } else if (current.type == "result") {
        PostEvent("iq_query_result");
        // The roster is the account's own: a result from anyone else is no roster.
        if (current.queryNs == "jabber:iq:roster" && FromServer(current.from)) {
            RosterWalk();
            PostEvent("iq_roster_result");
        }
    } else if (current.type == "error") {
        PostEvent("iq_query_error");
    }
}

void XMPP::RosterWalk() {
    // The presences already recorded stay: one that came before the roster
    // result (a server copy's, which may not come again while it serves) is
    // as current as ever, and the own account's other resources are no
    // roster items at all.
    std::map<std::string, TROSTER> previous = std::move(roster);
    roster.clear();
    for (auto& [jid, contact] : previous)
        if (!contact.presences.empty()) roster[jid].presences = std::move(contact.presences);
    ElementHolder item{current.queryContent, {}, {}};
    std::size_t from = 0;  // walks on instead of cutting, so a long roster stays linear
    for (;;) {
        const long end = FindElementFrom(item, "item", from);
        if (end < 0) break;
        TROSTER& contact = roster[GetAttribute(item, "jid")];
        contact.name = GetAttribute(item, "name");
        contact.subscription = GetAttribute(item, "subscription");
        from = static_cast<std::size_t>(end);
    }
    current.queryContent = item.text.substr(from);
    current.itemContent = item.content;
    current.itemAttrs = item.attrs;
}

void XMPP::ReadPresence(const std::string& attrs, const std::string& content) {
    current.from = GetAttribute(attrs, "from");
    current.type = GetAttribute(attrs, "type");
    current.show = GetAttribute(attrs, "show");
    current.id = GetAttribute(attrs, "id");
    current.content = content;
    current.status = ChildText(content, "status");
    PostEvent("presence");
}

void XMPP::ReadMessage(const std::string& attrs, const std::string& content) {
    current.from = GetAttribute(attrs, "from");
    current.type = GetAttribute(attrs, "type");
    current.id = GetAttribute(attrs, "id");
    current.subject = ChildText(content, "subject");
    current.body = ChildText(content, "body");
    current.content = content;
    PostEvent("message");
}
