// The engine's input: feeding received bytes through the framer, and reading
// each complete unit into the current-stanza fields and named events.
#include "XMPP.h"
#include "XmlText.h"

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
    stanza_ = Stanza{};
    PostEvent("stream_error");
    CloseStream();
    if (socket_) socket_->Close();
    if (onUnit_) onUnit_();
}

void XMPP::ProcessIncoming(const std::string& text) {
    incoming.text = text;
    stanza_ = ParseStanza(text);
    incoming.attrs = stanza_.attrs;
    incoming.content = stanza_.content;
    switch (stanza_.kind) {
        case Stanza::Kind::StreamHeader:
            ReadStreamHeader(text);
            break;
        case Stanza::Kind::StreamError:
            current.content = stanza_.content;
            streamOpen = false;
            PostEvent("stream_error");
            break;
        case Stanza::Kind::Iq:
            ReadIq(stanza_.attrs, stanza_.content);
            break;
        case Stanza::Kind::Presence:
            ReadPresence(stanza_.attrs, stanza_.content);
            break;
        case Stanza::Kind::Message:
            ReadMessage(stanza_.attrs, stanza_.content);
            break;
        case Stanza::Kind::None:
        case Stanza::Kind::StreamEnd:
        case Stanza::Kind::Other:
            break;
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
    if (FindElement(query, "query") < 0) {
        // A request without a query: a ping gets its result, anything
        // else the error every request this client does not serve gets.
        if (current.type != "get" && current.type != "set") return;
        ElementHolder ping{content, {}, {}};
        if (current.type == "get" && FindElement(ping, "ping") >= 0 &&
            GetAttribute(ping, "xmlns") == kPingNs)
            AnswerPing(current.id, current.from);
        else
            AnswerUnavailable(current.id, current.from);
        return;
    }
    RemovePendingQuery(current.id, current.from);
    current.queryNs = GetAttribute(query, "xmlns");
    current.queryContent = query.content;
    if (current.type == "get") {
        AnswerQuery(current.id, current.from, current.queryNs);
        PostEvent("iq_query_get");
    } else if (current.type == "set") {
        // The server's roster push is acknowledged (the roster itself is
        // read anew at every sign-in); no other set is served.
        if (current.queryNs == "jabber:iq:roster" && FromServer(current.from))
            AnswerPing(current.id, current.from);
        else
            AnswerUnavailable(current.id, current.from);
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

namespace {

// The stamps of a message's delay marks: the server kept the message (for
// a copy signed out) and says since when. A bounded search over the
// message's child elements of the two names.
std::vector<std::string> DelayStamps(const std::string& content) {
    constexpr int kMaxLooks = 16;
    const std::pair<const char*, const char*> marks[] = {{"delay", "urn:xmpp:delay"},
                                                         {"x", "jabber:x:delay"}};
    std::vector<std::string> stamps;
    for (const auto& [name, ns] : marks) {
        ElementHolder holder;
        holder.text = content;
        std::size_t from = 0;
        for (int look = 0; look < kMaxLooks; ++look) {
            const long end = FindElementFrom(holder, name, from);
            if (end < 0) break;
            if (GetAttribute(holder, "xmlns") == ns)
                stamps.push_back(GetAttribute(holder, "stamp"));
            from = static_cast<std::size_t>(end);
        }
    }
    return stamps;
}

}  // namespace

void XMPP::ReadMessage(const std::string& attrs, const std::string& content) {
    current.from = GetAttribute(attrs, "from");
    current.type = GetAttribute(attrs, "type");
    current.id = GetAttribute(attrs, "id");
    current.subject = ChildText(content, "subject");
    current.body = ChildText(content, "body");
    current.content = content;
    current.delayStamps = DelayStamps(content);
    PostEvent("message");
}
