// The remote side's state, next to the link model: the role in force, the
// server switch and its light, the XMPP link, the server a client polls
// and the clients a server serves. Windows and feeds observe it through
// its signals; nothing of it lives in a widget.
#pragma once

#include <QObject>
#include <set>
#include <string>

#include "LinkModel.h"

enum class RemoteRole {
    None,    // no remote role: idle or the bare serial link
    Server,  // the serial link, serving clients over XMPP
    Client,  // polling a server copy over XMPP
};

// The server role's switch, as PlServer shows it.
enum class ServerSwitch {
    Unavailable,  // no serial link to serve
    Off,          // the link is up, not serving ("Włącz serwer")
    On,           // serving ("Wyłącz serwer")
};

// The client role's receiving light ("Odbiór danych..."): off, or lit in
// one of its two colours, which change with every answer.
enum class ReceiveLight { Off, Bright, Dim };

class RemoteModel : public QObject {
    Q_OBJECT
  public:
    // The role follows `link`'s mode.
    explicit RemoteModel(const station::LinkModel& link, QObject* parent = nullptr);

    RemoteRole role() const;

    ServerSwitch serverSwitch() const { return switch_; }
    void setServerSwitch(ServerSwitch value);
    // The switch's light, blinking while the copy serves.
    bool serverLight() const { return serverLight_; }
    void setServerLight(bool on);

    ReceiveLight receiveLight() const { return receive_; }
    void setReceiveLight(ReceiveLight light);

    // The XMPP link as PlXMPP shows it. Said on every event of the link,
    // changed or not: the panel is blank until the first one.
    station::LinkState xmppState() const { return xmpp_; }
    void setXmppState(station::LinkState state);
    // Between a connection attempt and its outcome (signed in, refused,
    // failed): PlXMPP says "Łączenie..." meanwhile.
    bool signingIn() const { return signingIn_; }
    void setSigningIn(bool on);

    // Client role: the full JID of the server copy polled; empty for none.
    const std::string& chosenServer() const { return chosen_; }
    void setChosenServer(const std::string& fullJid);

    // Server role: the clients attached (served at least once and not gone),
    // by full JID, and the one served last.
    const std::set<std::string>& attached() const { return attached_; }
    const std::string& servedLast() const { return servedLast_; }
    // `fullJid` was served: attached, and the one served last. True when it
    // had not been served last before.
    bool attach(const std::string& fullJid);
    // `fullJid` has gone. True when it was the one served last (that one
    // is forgotten).
    bool detach(const std::string& fullJid);
    // Every client has gone (signed off).
    void detachAll();

    // What PlRemoteJID shows: the chosen server in the client role,
    // otherwise the client served last.
    const std::string& shownJid() const;

  Q_SIGNALS:
    void roleChanged(RemoteRole role);
    void serverSwitchChanged(ServerSwitch value);
    void serverLightChanged(bool on);
    void receiveLightChanged(ReceiveLight light);
    void xmppStateChanged(station::LinkState state);
    void signingInChanged(bool on);
    void chosenServerChanged(const std::string& fullJid);
    void attachedChanged();
    void servedLastChanged(const std::string& fullJid);

  private:
    const station::LinkModel& link_;
    ServerSwitch switch_ = ServerSwitch::Unavailable;
    bool serverLight_ = false;
    ReceiveLight receive_ = ReceiveLight::Off;
    station::LinkState xmpp_ = station::LinkState::Disconnected;
    bool signingIn_ = false;
    std::string chosen_;
    std::set<std::string> attached_;
    std::string servedLast_;
};
