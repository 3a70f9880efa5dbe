// The sign-in steps of an XMPP session: the server's header decides between
// the XMPP 1.0 way (features, STARTTLS, SASL, stream restart, resource
// binding, the session request) and the old "jabber:iq:auth" request.
#include <string_view>

#include "Base64.h"
#include "Journal.h"
#include "XmlText.h"
#include "XmppSession.h"

namespace {

const char* const kTlsNs = "urn:ietf:params:xml:ns:xmpp-tls";
const char* const kSaslNs = "urn:ietf:params:xml:ns:xmpp-sasl";

// Local names of the direct children of content, in order.
std::vector<std::string> ChildNames(const std::string& content) {
    std::vector<std::string> names;
    int depth = 0;
    for (std::size_t p = content.find('<'); p != std::string::npos; p = content.find('<', p + 1)) {
        if (content.compare(p, 2, "</") == 0) {
            --depth;
            continue;
        }
        if (content.compare(p, 2, "<?") == 0 || content.compare(p, 2, "<!") == 0) continue;
        const std::size_t gt = StartTagEnd(content, p + 1);
        if (gt == std::string::npos) break;
        if (depth == 0) names.push_back(LocalNameAt(content, p));
        if (content[gt - 1] != '/') ++depth;
        p = gt;
    }
    return names;
}

std::string Text(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

void XmppSession::StreamOpened() {
    if (step_ == Step::Legacy) return;
    const std::string& version = engine_.StreamVersion();
    // A pre-1.0 server: the old sign-in, exactly as it has always been.
    if (version.empty() || version < "1.0") {
        StartLegacy();
        return;
    }
    step_ = Step::Features;
}

void XmppSession::NegotiationUnit(const Stanza& stanza, const std::string& unit) {
    const std::string& name = stanza.localName;
    switch (step_) {
        case Step::Features:
            if (name == "features") ReadFeatures(unit);
            break;
        case Step::StartTls:
            if (name == "proceed") {
                step_ = Step::Handshake;
                if (!transport_->StartEncryption()) Refuse(SocketErrorKind::NoTls);
            } else if (name == "failure") {
                Refuse(SocketErrorKind::NoTls);
            }
            break;
        case Step::Sasl:
            SaslUnit(stanza);
            break;
        case Step::Bind:
            if (stanza.kind == Stanza::Kind::Iq) BindResult(stanza);
            break;
        case Step::Session:
            if (stanza.kind == Stanza::Kind::Iq) SessionResult(stanza);
            break;
        default:
            break;
    }
}

void XmppSession::ReadFeatures(const std::string& unit) {
    ElementHolder h{unit, {}, {}};
    const bool startTls = FindElement(h, "starttls") >= 0 && GetAttribute(h, "xmlns") == kTlsNs;
    if (!encrypted_) {
        if (startTls) {
            // Taken whenever offered: with TLS not required it still keeps
            // the password off the wire, and the certificate check applies.
            step_ = Step::StartTls;
            engine_.SendText(std::string("<starttls xmlns='") + kTlsNs + "'/>");
            return;
        }
        if (account_.tls) {
            Refuse(SocketErrorKind::NoTls);
            return;
        }
    }
    if (!saslDone_) {
        std::vector<std::string> offered;
        ElementHolder mechanisms{unit, {}, {}};
        if (FindElement(mechanisms, "mechanisms") >= 0) {
            ElementHolder m{mechanisms.content, {}, {}};
            for (long at = FindElementFrom(m, "mechanism", 0); at >= 0;
                 at = FindElementFrom(m, "mechanism", static_cast<std::size_t>(at)))
                offered.push_back(XmlUnescape(m.content));
        }
        if (offered.empty()) {
            StartLegacy();
            return;
        }
        const sasl::Mechanism mechanism =
            sasl::ChooseMechanism(offered, encrypted_ || account_.allowPlainPassword);
        if (mechanism == sasl::Mechanism::None) {
            // PLAIN alone over a plain link would send the password itself.
            RefusePlainPassword();
            return;
        }
        StartSasl(mechanism);
        return;
    }
    ElementHolder session{unit, {}, {}};
    sessionRequired_ = FindElement(session, "session") >= 0 &&
                       session.content.find("optional") == std::string::npos;
    ElementHolder bind{unit, {}, {}};
    if (FindElement(bind, "bind") < 0) {
        // Nothing to bind: the server keeps the resource asked for.
        engine_.CompleteSignIn();
        step_ = Step::Idle;
        return;
    }
    step_ = Step::Bind;
    bindId_ = "bind_" + std::to_string(++engine_.idCounters["bind"]);
    const std::string resource = account_.resource.empty()
                                     ? ""
                                     : "<resource>" + XmlEscape(account_.resource) + "</resource>";
    engine_.SendText("<iq type=\"set\" id=\"" + bindId_ +
                     "\"><bind xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\">" + resource +
                     "</bind></iq>");
}

void XmppSession::StartLegacy() {
    if (account_.tls && !encrypted_) {
        Refuse(SocketErrorKind::NoTls);
        return;
    }
    // The old request carries the password itself: over TLS only, unless
    // the user allowed it (a server stripped of its STARTTLS offer by a man
    // in the middle lands here too).
    if (!encrypted_ && !account_.allowPlainPassword) {
        RefusePlainPassword();
        return;
    }
    step_ = Step::Legacy;
    engine_.Authenticate();
}

void XmppSession::StartSasl(sasl::Mechanism mechanism) {
    std::string first;
    if (mechanism == sasl::Mechanism::Plain) {
        first = sasl::PlainMessage(account_.user, account_.password);
        scram_.reset();
    } else {
        scram_ = std::make_unique<sasl::ScramClient>(mechanism == sasl::Mechanism::ScramSha256
                                                         ? sasl::ScramClient::Hash::Sha256
                                                         : sasl::ScramClient::Hash::Sha1,
                                                     account_.user, account_.password);
        const sasl::ScramStep step = scram_->clientFirst();
        if (step.ok()) first = step.message;
    }
    if (first.empty()) {
        // A name or password SASL cannot carry: the server would refuse it.
        saslFailure_ = sasl::FailureKind::NotAuthorized;
        SignInRefused();
        return;
    }
    step_ = Step::Sasl;
    engine_.SendText(std::string("<auth xmlns='") + kSaslNs + "' mechanism='" +
                     sasl::MechanismName(mechanism) + "'>" + Text(first) + "</auth>");
}

void XmppSession::SaslUnit(const Stanza& stanza) {
    const std::string& name = stanza.localName;
    if (name == "challenge") {
        const sasl::ScramStep step = scram_ ? scram_->clientFinal(Base64Decode(stanza.inner))
                                            : sasl::ScramStep{sasl::ScramError::WrongStep, {}, {}};
        if (!step.ok()) {
            engine_.SendText(std::string("<abort xmlns='") + kSaslNs + "'/>");
            saslFailure_ = sasl::FailureKind::Other;
            SignInRefused();
            return;
        }
        engine_.SendText(std::string("<response xmlns='") + kSaslNs + "'>" + Text(step.message) +
                         "</response>");
    } else if (name == "success") {
        if (scram_) {
            // The server proves it knows the password too; one that cannot
            // is not the account's server, and the link is dropped.
            const std::string final = Base64Decode(stanza.inner);
            if (!scram_->verifyServerFinal(final).ok()) {
                saslFailure_ = sasl::FailureKind::Other;
                SignInRefused();
                Abort();
                return;
            }
        }
        scram_.reset();
        saslDone_ = true;
        step_ = Step::Header;
        engine_.OpenStream();
    } else if (name == "failure") {
        saslFailure_ = sasl::FailureKindOf(ChildNames(stanza.inner));
        SignInRefused();
    }
}

void XmppSession::BindResult(const Stanza& iq) {
    if (iq.Attribute("id") != bindId_) return;
    if (iq.Attribute("type") != "result") {
        SignInRefused();
        return;
    }
    // The server may change the resource (or the name's case): the bound
    // JID is the own JID from now on.
    const std::string jid = ChildText(iq.content, "jid");
    const std::size_t slash = jid.find('/');
    const std::size_t at = jid.find('@');
    if (slash != std::string::npos && at != std::string::npos && at < slash) {
        engine_.user = jid.substr(0, at);
        engine_.server = jid.substr(at + 1, slash - at - 1);
        engine_.resource = jid.substr(slash + 1);
    }
    if (!sessionRequired_) {
        step_ = Step::Idle;
        engine_.CompleteSignIn();
        return;
    }
    step_ = Step::Session;
    sessionId_ = "sess_" + std::to_string(++engine_.idCounters["session"]);
    engine_.SendText("<iq type=\"set\" id=\"" + sessionId_ +
                     "\"><session xmlns=\"urn:ietf:params:xml:ns:xmpp-session\"/></iq>");
}

void XmppSession::SessionResult(const Stanza& iq) {
    if (iq.Attribute("id") != sessionId_) return;
    if (iq.Attribute("type") != "result") {
        SignInRefused();
        return;
    }
    step_ = Step::Idle;
    engine_.CompleteSignIn();
}

void XmppSession::SignInRefused() {
    // As with the old sign-in: the connection stays until the server ends it.
    step_ = Step::Idle;
    scram_.reset();
    StopTimers();
    SetState(State::Offline);
    Q_EMIT signInRefused();
}

void XmppSession::RefusePlainPassword() {
    journal::log("XMPP sign-in to " + Where() +
                 " stopped: the server offers no encryption; the password is not sent over a "
                 "plain connection (AllowPlainPassword=1 in section Account allows it)");
    Refuse(SocketErrorKind::WeakSignIn);
}

void XmppSession::Refuse(SocketErrorKind kind) {
    // Nothing more goes out on this connection: no credentials, no sign-off.
    step_ = Step::Idle;
    HandleSocketError(kind, ErrorText(kind));
    Abort();
}
