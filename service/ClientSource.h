// The client copy's polls: state queries to the chosen server over XMPP.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "StationSource.h"
#include "XmppSession.h"

// The client way of polling: the state query goes to the chosen server
// copy (`remoteJid`, the remote model's chosen server) as a chat request; its Base64 reply is
// checked as a state packet. No reply, a bad one, or nothing sent (not
// signed in, no server chosen) is a miss.
class ClientSource final : public station::StationSource {
  public:
    ClientSource(XmppSession& session, std::function<std::string()> remoteJid)
        : session_(session), remoteJid_(std::move(remoteJid)) {}
    bool busy() const override { return pending_; }
    void query(const std::string& command, Done done) override;

  private:
    void Missed(Done done);

    XmppSession& session_;
    std::function<std::string()> remoteJid_;
    bool pending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
