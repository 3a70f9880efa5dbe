// The engine's output: every text written to the XMPP server, each built
// whole and written in one write.
#include <locale.h>

#include <clocale>
#include <ctime>

#include "XMPP.h"
#include "XmlText.h"

namespace {

// strftime in the "C" locale whatever locale the program runs in.
std::string FormatTime(const char* format, const std::tm& tm) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char buffer[80];
    const std::size_t n = strftime_l(buffer, sizeof buffer, format, &tm, cLocale);
    return std::string(buffer, n);
}

// An iq's "to" attribute; none for an empty recipient (the own account).
std::string ToAttribute(const std::string& to) {
    return to.empty() ? std::string() : " to=\"" + XmlEscape(to) + "\"";
}

}  // namespace

bool XMPP::SendText(const std::string& text) {
    if (!socket_ || !socket_->Connected()) return false;
    socket_->SendText(text);
    if (sentHandler_) sentHandler_();
    return true;
}

void XMPP::ForgetSession() {
    streamOpen = false;
    authenticated = false;
    authId_.clear();
    streamDomain_.clear();
    streamVersion_.clear();
    roster.clear();
    pendingQueries.clear();
    framer_.Reset();
}

void XMPP::OpenStream() {
    ForgetSession();
    SendText(
        "<?xml version='1.0'  encoding='UTF-8'?>"
        "<stream:stream xmlns=\"jabber:client\" to=\"" +
        XmlEscape(server) +
        "\" version=\"1.0\" xmlns:stream=\"http://etherx.jabber.org/streams\""
        " xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\">");
}

void XMPP::CloseStream() {
    streamOpen = false;
    SendText("</stream:stream>");
}

void XMPP::Authenticate() {
    const std::uint32_t n = ++idCounters["auth"];
    authId_ = "auth_" + std::to_string(n);
    SendText("<iq id=\"" + authId_ + "\" type=\"set\" to=\"" + XmlEscape(server) +
             "\" ><query xmlns=\"jabber:iq:auth\"><username>" + XmlEscape(user) +
             "</username><password>" + XmlEscape(password) + "</password><resource>" +
             XmlEscape(resource) + "</resource></query></iq>");
}

void XMPP::CompleteSignIn() {
    authId_.clear();
    authenticated = true;
    PostEvent("auth_success");
    SendPresence("available", "available", "Szczęść Boże", 30);
    ownJid = user + "@" + server + "/" + resource;
}

void XMPP::SendPresence(const std::string& type, const std::string& show, const std::string& status,
                        int priority) {
    if (!authenticated) return;
    // "available" is the absence of a type; servers refuse it as a value.
    const std::string typeAttr = type == "available" ? "" : "type=\"" + XmlEscape(type) + "\" ";
    SendText("<presence " + typeAttr + "show=\"" + XmlEscape(show) + "\" ><status>" +
             XmlEscape(status) +
             "</status><c xmlns=\"http://jabber.org/protocol/caps\" hash=\"sha-1\" node=\"Bot\" "
             "ver=\"1.0\" /><priority>" +
             std::to_string(priority) + "</priority></presence>");
}

bool XMPP::SendMessageStanza(const std::string& to, const std::string& subject,
                             const std::string& body, const std::string& type) {
    if (!authenticated) return false;
    return SendText("<message type=\"" + XmlEscape(type) + "\" to=\"" + XmlEscape(to) +
                    "\" ><subject>" + XmlEscape(subject) + "</subject><body>" + XmlEscape(body) +
                    "</body></message>");
}

void XMPP::SendQuery(const std::string& to, const std::string& ns) {
    const std::uint32_t n = ++idCounters["iq_" + ns];
    const std::string id = "iq_" + ns + "_" + std::to_string(n);
    // An empty recipient means the own account; an empty "to" is a malformed JID.
    const std::string toAttr = to.empty() ? "" : " to=\"" + XmlEscape(to) + "\"";
    SendText("<iq from=\"" + XmlEscape(user) + "@" + XmlEscape(server) + "/" + XmlEscape(resource) +
             "\" id=\"" + XmlEscape(id) + "\" type=\"get\"" + toAttr + " ><query xmlns=\"" +
             XmlEscape(ns) + "\"/></iq>");
    pendingQueries.push_back(TIQ{clock_.now(), id, to, ns});
}

void XMPP::AnswerQuery(const std::string& id, const std::string& to, const std::string& ns) {
    std::string query;
    if (ns == "jabber:iq:version") {
        query = "<query xmlns=\"" + XmlEscape(ns) + "\"><name>" + XmlEscape(clientName) +
                "</name><version>" + XmlEscape(clientVersion) + "</version><os>" +
                XmlEscape(clientOs) + "</os></query>";
    } else if (ns == "jabber:iq:time") {
        const std::time_t now = static_cast<std::time_t>(clock_.now());
        std::tm local{};
        localtime_r(&now, &local);
        query = "<query xmlns=\"" + XmlEscape(ns) + "\"><timestamp>" + std::to_string(now) +
                "</timestamp><tz>" + XmlEscape(FormatTime("%Z", local)) + "</tz><display>" +
                XmlEscape(FormatTime("%A, %B %d, %Y %H:%M:%S %Z", local)) + "</display></query>";
    } else if (ns == "jabber:iq:last") {
        query = "<query xmlns=\"" + XmlEscape(ns) + "\" seconds=\"" +
                std::to_string(clock_.now() - startTime) + "\">Czas od uruchomienia</query>";
    } else {
        AnswerUnavailable(id, to);
        return;
    }
    SendText("<iq id=\"" + XmlEscape(id) + "\" type=\"result\"" + ToAttribute(to) + ">" + query +
             "</iq>");
}

void XMPP::AnswerPing(const std::string& id, const std::string& to) {
    SendText("<iq id=\"" + XmlEscape(id) + "\" type=\"result\"" + ToAttribute(to) + "/>");
}

void XMPP::AnswerUnavailable(const std::string& id, const std::string& to) {
    SendText("<iq id=\"" + XmlEscape(id) + "\" type=\"error\"" + ToAttribute(to) +
             "><error type=\"cancel\"><service-unavailable "
             "xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>");
}

std::string XMPP::SendPing() {
    const std::string id = "ping_" + std::to_string(++idCounters["ping"]);
    SendText("<iq type=\"get\" id=\"" + id + "\"" + ToAttribute(server) + "><ping xmlns=\"" +
             kPingNs + "\"/></iq>");
    return id;
}

void XMPP::Leave() {
    SendPresence("unavailable", "", "Do widzenia!", 0);
    CloseStream();
}
