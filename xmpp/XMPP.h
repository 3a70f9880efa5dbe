// The program's own XMPP client engine: account and connection state, the
// stanza writer, the stream reader with its event table, the roster, pending
// IQ queries and the synchronous chat request.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "StreamFramer.h"
#include "XmppRecords.h"
#include "XmppSocket.h"

class XMPP {
  public:
    // Neither the socket nor the clock is owned; both must outlive the engine.
    XMPP(XmppSocket* socket, const Clock& clock);
    ~XMPP();
    XMPP(const XMPP&) = delete;
    XMPP& operator=(const XMPP&) = delete;

    void SetSocket(XmppSocket* socket) { socket_ = socket; }

    // Output side.
    void SendText(const std::string& text);
    // Also forgets what was received on an earlier connection.
    void OpenStream();
    void CloseStream();
    void Authenticate();
    void SendPresence(const std::string& type, const std::string& show, const std::string& status,
                      int priority);
    void SendMessageStanza(const std::string& to, const std::string& subject,
                           const std::string& body, const std::string& type);
    void SendQuery(const std::string& to, const std::string& ns);
    void AnswerQuery(const std::string& id, const std::string& to, const std::string& ns);
    void Leave();

    // Input side. Feed takes received bytes and handles every complete unit
    // in order; after each one the OnUnit handler runs, so events are taken
    // one unit at a time. A handler may feed the engine again (a nested read):
    // every unit is handled exactly once.
    void Feed(std::string_view bytes);
    // Reads what waits on the socket and feeds it.
    void ReadSocket();
    void OnUnit(std::function<void()> handler) { onUnit_ = std::move(handler); }
    // Handles one complete unit of the stream.
    void ProcessIncoming(const std::string& text);
    const StreamFramer& ReceiveBuffer() const { return framer_; }

    // Bookkeeping.
    void PostEvent(const std::string& name);
    bool GetEvent(const std::string& name, TPL& out);
    void UpdatePresence(const TPL& event);
    void RemovePendingQuery(const std::string& id, const std::string& from);
    void CheckTimeouts();

    // Sends body as a chat message to `to` and waits for the chat reply whose
    // sender is exactly `to`. Other units that arrive meanwhile are handled
    // later from the event loop, in order.
    bool Request(const std::string& to, const std::string& body, std::string& reply);
    void SetRequestTimeout(int msecs) { requestTimeoutMs_ = msecs; }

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
    void HandleUnits();
    void HandleUnit(const std::string& unit);
    void FailStream();
    void ScheduleDrain();
    void ReadStreamHeader(const std::string& text);
    void ReadIq(const std::string& attrs, const std::string& content);
    void ReadPresence(const std::string& attrs, const std::string& content);
    void ReadMessage(const std::string& attrs, const std::string& content);
    void RosterWalk();
    bool FromServer(const std::string& from) const;

    XmppSocket* socket_;
    const Clock& clock_;
    StreamFramer framer_;
    std::deque<std::string> deferred_;  // units put aside by Request
    std::function<void()> onUnit_;
    std::string authId_;  // id of the sign-in request awaiting its result
    int requestTimeoutMs_ = 3000;
    bool inRequest_ = false;
    bool drainPosted_ = false;
};
