// The chart's log request to the peer over the session's chat request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LogSource.h"
#include "XmppSession.h"

// The log request of the chart window as a chat request to the peer. A
// cancelled request's answer is dropped when it comes.
class SessionLogSource final : public chart::LogSource {
  public:
    explicit SessionLogSource(XmppSession& session) : session_(session) {}

    void requestLog(const std::string& to, const std::string& body,
                    std::function<void(std::optional<std::string>)> done) override;
    void cancel() override { ++generation_; }

  private:
    XmppSession& session_;
    std::shared_ptr<std::uint64_t> alive_ = std::make_shared<std::uint64_t>(0);
    std::uint64_t generation_ = 0;
};
