// The program's own XMPP client engine: account and connection state, the
// stanza writer, the stream reader with its event table, the roster, pending
// IQ queries and the chat request that calls back with its reply.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "Stanza.h"
#include "StreamFramer.h"
#include "Timers.h"
#include "XmppRecords.h"
#include "XmppSocket.h"

// XEP-0199: pings in both directions.
inline constexpr const char* kPingNs = "urn:xmpp:ping";

class XMPP {
  public:
    enum class RequestResult {
        Answered,  // the chat reply from exactly the JID asked
        NoAnswer,  // none came within the deadline
        NotSent,   // not signed in or not connected: nothing went out
    };
    using ReplyHandler = std::function<void(RequestResult result, const std::string& reply)>;

    // Neither the socket, the clock nor the timers are owned; all must
    // outlive the engine. Without timers the engine keeps Qt timers of its own.
    XMPP(XmppSocket* socket, const Clock& clock, Timers* timers = nullptr);
    ~XMPP();
    XMPP(const XMPP&) = delete;
    XMPP& operator=(const XMPP&) = delete;

    // Output side. SendText and SendMessageStanza say whether the text went
    // out to a connected socket.
    bool SendText(const std::string& text);
    // Starts a stream afresh (see ForgetSession): an XMPP 1.0 opening to the
    // `server` domain. Also the restart after STARTTLS and SASL.
    void OpenStream();
    void CloseStream();
    void Authenticate();
    // The end of a sign-in made outside the legacy request (SASL and
    // binding): signed in, the "auth_success" event, the available presence.
    void CompleteSignIn();
    void SendPresence(const std::string& type, const std::string& show, const std::string& status,
                      int priority);
    bool SendMessageStanza(const std::string& to, const std::string& subject,
                           const std::string& body, const std::string& type);
    void SendQuery(const std::string& to, const std::string& ns);
    // The result for the version, time and last-activity queries; any other
    // namespace gets the service-unavailable error.
    void AnswerQuery(const std::string& id, const std::string& to, const std::string& ns);
    // An empty result: the answer to a ping (and the acknowledgement of a
    // roster push).
    void AnswerPing(const std::string& id, const std::string& to);
    // The service-unavailable error (RFC 6120, 8.4) for a get or set this
    // client does not serve.
    void AnswerUnavailable(const std::string& id, const std::string& to);
    // Pings the server; the id of the ping.
    std::string SendPing();
    void Leave();
    // Drops what belongs to one connection: the sign-in, the stream, the
    // roster, pending IQ queries and received bytes. Counters and requests
    // waiting for their deadline stay.
    void ForgetSession();

    // Input side. Feed takes received bytes and handles every complete unit
    // in order; after each one the OnUnit handler runs, so events are taken
    // one unit at a time. A handler may feed the engine again (a nested read):
    // every unit is handled exactly once.
    void Feed(std::string_view bytes);
    // Reads what waits on the socket and feeds it.
    void ReadSocket();
    void OnUnit(std::function<void()> handler) { unitHandler_ = std::move(handler); }
    // Runs after every text that went out to a connected socket.
    void OnSent(std::function<void()> handler) { sentHandler_ = std::move(handler); }
    // Handles one complete unit of the stream.
    void ProcessIncoming(const std::string& text);
    // The unit handled last, read into its stanza; the OnUnit handler reads
    // it rather than the text.
    const Stanza& CurrentStanza() const { return stanza_; }
    const StreamFramer& ReceiveBuffer() const { return framer_; }

    // Bookkeeping.
    void PostEvent(const std::string& name);
    bool GetEvent(const std::string& name, TPL& out);
    void UpdatePresence(const TPL& event);
    void RemovePendingQuery(const std::string& id, const std::string& from);
    void CheckTimeouts();

    // Sends body as a chat message to `to`; done runs once, later, with the
    // body of the first chat reply whose sender is exactly `to`, or with
    // NoAnswer at the deadline. Nothing waits meanwhile: other units are
    // handled as they come. When nothing could be sent, done runs at once
    // with NotSent and the result is false. A reply is taken off the event
    // path: no "message" event is left for it.
    bool Request(const std::string& to, const std::string& body, ReplyHandler done);
    void SetRequestTimeout(int msecs) { requestTimeoutMs_ = msecs; }
    std::size_t PendingRequests() const { return requests_.size(); }

    // The domain the server named in the header of the current stream.
    const std::string& StreamDomain() const { return streamDomain_; }
    // The version the server gave in that header; empty for a pre-1.0 server.
    const std::string& StreamVersion() const { return streamVersion_; }

    std::map<std::string, std::uint32_t> idCounters;
    std::map<std::string, TPL> events;
    std::vector<TIQ> pendingQueries;
    TPL current;
    ElementHolder incoming;
    std::int64_t startTime = 0;
    std::string user;
    std::string password;
    std::string server;
    std::string resource;
    std::string clientName;
    std::string clientVersion;
    std::string clientOs;
    std::string ownJid;
    bool streamOpen = false;
    bool authenticated = false;
    std::map<std::string, TROSTER> roster;

  private:
    struct PendingRequest {
        std::uint64_t serial;
        std::string to;
        ReplyHandler done;
        Timers::Id deadline;
    };

    void HandleUnits();
    void HandleUnit(const std::string& unit);
    void FailStream();
    void AfterUnit();
    void TakeReply();
    void ExpireRequest(std::uint64_t serial);
    void ReadStreamHeader(const std::string& text);
    void ReadIq(const std::string& attrs, const std::string& content);
    void ReadPresence(const std::string& attrs, const std::string& content);
    void ReadMessage(const std::string& attrs, const std::string& content);
    void RosterWalk();
    bool FromServer(const std::string& from) const;

    XmppSocket* socket_;
    const Clock& clock_;
    std::unique_ptr<Timers> ownTimers_;
    Timers* timers_;
    StreamFramer framer_;
    Stanza stanza_;
    std::function<void()> onUnit_;  // runs after every unit: AfterUnit
    std::function<void()> unitHandler_;
    std::function<void()> sentHandler_;
    std::string authId_;        // id of the sign-in request awaiting its result
    std::string streamDomain_;  // what the server calls itself in its header
    std::string streamVersion_;
    std::vector<PendingRequest> requests_;  // oldest first
    std::uint64_t requestSerial_ = 0;
    int requestTimeoutMs_ = 3000;
};
